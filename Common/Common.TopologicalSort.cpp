// Two sorters that put elements in an order in which every element comes after the elements it
// depends on.
#include "Common/Common.TopologicalSort.h"

#include "Common/Common.Utils.h"

#include <algorithm>

void TTopologicalSortBase::DelEntry(int32_t node, int32_t dependsOn) {
    const auto it =
        std::find_if(_DependencyGraph.begin(), _DependencyGraph.end(), [&](const RDepGraph& entry) {
            return entry.Node == node && entry.DependsOn == dependsOn;
        });
    if (it != _DependencyGraph.end()) DeleteEntry(int32_t(it - _DependencyGraph.begin()));
}

void TTopologicalSortBase::DeleteEntry(int32_t index) {
    const int32_t last = int32_t(_DependencyGraph.size()) - 1;
    if (index < 0 || index > last)
        throw Exception(
            Format(QStringLiteral("Tried to delete index %d while the maximum index was %d"), index, last));
    _DependencyGraph.erase(_DependencyGraph.begin() + index);
}

bool TTopologicalSortBase::Number(std::vector<int32_t>& positions) {
    _CanBeSorted = true;
    // Per node, how many entries name it at all and how many name it as the dependent one. They
    // answer "does any entry name this node" without walking the entries every time.
    std::vector<int32_t> mentions(size_t(_NodeCount), 0);
    std::vector<int32_t> dependencies(size_t(_NodeCount), 0);
    for (const RDepGraph& entry : _DependencyGraph) {
        ++mentions[size_t(entry.Node)];
        ++mentions[size_t(entry.DependsOn)];
        ++dependencies[size_t(entry.Node)];
    }
    const auto setOrder = [this](int32_t position, int32_t counter) {
        int32_t& order = NodeOrder(position);
        if (order < 0 || order > counter) order = counter;
    };

    int32_t counter = 0;
    bool removed;
    do {
        removed = false;
        for (int32_t i = 0; i < _NodeCount; ++i)
            if (mentions[size_t(i)] == 0) setOrder(i, counter);
        ++counter;
        for (int32_t j = int32_t(_DependencyGraph.size()) - 1; j >= 0; --j) {
            const RDepGraph entry = _DependencyGraph[size_t(j)];
            if (dependencies[size_t(entry.DependsOn)] == 0) {
                DeleteEntry(j);
                --mentions[size_t(entry.Node)];
                --mentions[size_t(entry.DependsOn)];
                --dependencies[size_t(entry.Node)];
                setOrder(entry.DependsOn, counter);
                removed = true;
            }
            ++counter;
        }
        ++counter;
    } while (removed);
    --counter;

    if (!_DependencyGraph.empty()) {
        _CanBeSorted = false;
        return false;
    }
    // By order, and in position order among equal orders.
    positions.clear();
    for (int32_t i = 0; i < _NodeCount; ++i) {
        const int32_t order = NodeOrder(i);
        if (order >= 0 && order <= counter) positions.push_back(i);
    }
    std::stable_sort(positions.begin(), positions.end(),
                     [this](int32_t a, int32_t b) { return NodeOrder(a) < NodeOrder(b); });
    return true;
}

void TTopologicalSortBase::TraceMissingNode(const QString& name) {
    Trace(QStringLiteral("NamedTopologicalSort error: ") + name + QStringLiteral(" node noes not exist"));
}
