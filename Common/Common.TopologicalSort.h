// Two sorters that put elements in an order in which every element comes after the elements it
// depends on: TTopologicalSort<T> knows a node by an equality comparison of its element,
// TNamedTopologicalSort<T> by a name given with the element. A cycle is reported as an error.
#pragma once

#include "Common/Common.Containers.h"
#include "Common/Common.SysUtils.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// One dependency: the node at position Node depends on the node at position DependsOn.
struct RDepGraph {
    int32_t Node;
    int32_t DependsOn;
};

// What the two sorters share: the dependency entries and the numbering of the nodes. The nodes
// themselves, and with them their orders, belong to the derived sorter.
class TTopologicalSortBase {
public:
    virtual ~TTopologicalSortBase() = default;
    TTopologicalSortBase(const TTopologicalSortBase&) = delete;
    TTopologicalSortBase& operator=(const TTopologicalSortBase&) = delete;

    // False after a sort that found a cycle.
    bool CanBeSorted() const { return _CanBeSorted; }

protected:
    TTopologicalSortBase() = default;

    int32_t _NodeCount = 0;
    std::vector<RDepGraph> _DependencyGraph;
    bool _CanBeSorted = true;

    virtual int32_t& NodeOrder(int32_t position) = 0;

    void AddEntry(int32_t node, int32_t dependsOn) { _DependencyGraph.push_back({node, dependsOn}); }
    // Removes the first entry with exactly these positions, if there is one; a position of -1 (a
    // node that was never added) matches nothing.
    void DelEntry(int32_t node, int32_t dependsOn);
    // Numbers the nodes in passes that peel off the entries whose target depends on nothing. False
    // when entries are left (a cycle); otherwise the node positions in output order.
    bool Number(std::vector<int32_t>& positions);

    static void TraceMissingNode(const QString& name);

private:
    void DeleteEntry(int32_t index);
};

// Nodes known by their elements under an equality comparison.
template <class T> class TTopologicalSort : public TTopologicalSortBase {
public:
    using TEquality = std::function<bool(const T& a, const T& b)>;

    struct RNode {
        int32_t Order = -1;
        T Element{};
    };

    explicit TTopologicalSort(TEquality comparison) : _Comparison(std::move(comparison)) {}

    // Sizes the node array for an empty sorter; the node count stays as it is.
    void ReserveNodes(int32_t maxNodesCount) { _Nodes.assign(size_t(maxNodesCount), RNode{}); }

    // A node with an equal element takes this element; otherwise a new node is appended.
    void AddNode(const T& element) {
        const int32_t position = IndexOf(element);
        if (position >= 0) {
            _Nodes[size_t(position)].Element = element;
            return;
        }
        if (_Nodes.size() <= size_t(_NodeCount)) _Nodes.resize(size_t(_NodeCount) + 1);
        _Nodes[size_t(_NodeCount)] = RNode{-1, element};
        ++_NodeCount;
    }

    void AddDependency(const T& nodeName, const T& dependsOn) {
        const int32_t node = IndexOf(nodeName);
        const int32_t target = IndexOf(dependsOn);
        if (node < 0 || target < 0)
            throw EAssertionFailed(QStringLiteral("First add node and than its dependencies"));
        if (_Comparison(nodeName, dependsOn)) return;
        AddEntry(node, target);
    }

    void DelDependency(const T& nodeName, const T& dependsOn) {
        DelEntry(IndexOf(nodeName), IndexOf(dependsOn));
    }

    // Appends the elements in dependency order. A cycle raises EAssertionFailed and leaves the
    // output alone.
    void Sort(TList<T>& output) {
        std::vector<int32_t> positions;
        if (!Number(positions))
            throw EAssertionFailed(QStringLiteral(
                "Cycle (circular dependency) detected, cannot sort further. Dependencies left:\r\n"));
        for (const int32_t position : positions)
            output.Add(_Nodes[size_t(position)].Element);
    }

protected:
    std::vector<RNode> _Nodes;
    TEquality _Comparison;

    int32_t& NodeOrder(int32_t position) override { return _Nodes[size_t(position)].Order; }

private:
    int32_t IndexOf(const T& element) const {
        for (int32_t i = 0; i < _NodeCount; ++i)
            if (_Comparison(_Nodes[size_t(i)].Element, element)) return i;
        return -1;
    }
};

// Nodes known by their names (letter case counts).
template <class T> class TNamedTopologicalSort : public TTopologicalSortBase {
public:
    struct RNodeIndex {
        QString NodeName;
        int32_t Order = -1;
        T Element{};
    };

    TNamedTopologicalSort() = default;

    void ReserveNodes(int32_t maxNodesCount) { _Nodes.assign(size_t(maxNodesCount), RNodeIndex{}); }

    // True for a new node; false when the name was known, whose node then takes the element.
    bool AddNode(const QString& nodeName, const T& element) {
        const int32_t position = IndexOf(nodeName);
        if (position >= 0) {
            _Nodes[size_t(position)].Element = element;
            return false;
        }
        if (_Nodes.size() <= size_t(_NodeCount)) _Nodes.resize(size_t(_NodeCount) + 1);
        _Nodes[size_t(_NodeCount)] = RNodeIndex{nodeName, -1, element};
        ++_NodeCount;
        return true;
    }

    // A name without a node is traced and the dependency is not added.
    void AddDependency(const QString& nodeName, const QString& dependsOn) {
        const int32_t node = IndexOf(nodeName);
        const int32_t target = IndexOf(dependsOn);
        if (node < 0) TraceMissingNode(nodeName);
        if (target < 0) TraceMissingNode(dependsOn);
        if (node < 0 || target < 0 || node == target) return;
        AddEntry(node, target);
    }

    void DelDependency(const QString& nodeName, const QString& dependsOn) {
        DelEntry(IndexOf(nodeName), IndexOf(dependsOn));
    }

    // Appends the elements in dependency order, skipping those the output already holds. A cycle
    // raises a plain error and leaves the output alone.
    void Sort(TList<T>& output) {
        std::vector<int32_t> positions;
        if (!Number(positions))
            throw Exception(QStringLiteral("Cycle (circular dependency) detected, cannot sort further!"));
        for (const int32_t position : positions) {
            const T& element = _Nodes[size_t(position)].Element;
            if (!output.Contains(element)) output.Add(element);
        }
    }

protected:
    std::vector<RNodeIndex> _Nodes;

    int32_t& NodeOrder(int32_t position) override { return _Nodes[size_t(position)].Order; }

private:
    int32_t IndexOf(const QString& name) const {
        for (int32_t i = 0; i < _NodeCount; ++i)
            if (_Nodes[size_t(i)].NodeName == name) return i;
        return -1;
    }
};
