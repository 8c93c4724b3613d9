// Tests of the topological sorters: the orders of the examples, dependencies first, cycles that
// fail and leave the output alone, named nodes.
#include "Common/Common.TopologicalSort.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <random>

namespace {

using TPairs = std::vector<std::pair<QString, QString>>;

// The plain sorter knows its nodes only by the elements themselves, so it needs this equality to
// match the arguments of AddDependency and DelDependency with the nodes added before. QString's ==
// respects case, so "a" and "A" would be two nodes.
TTopologicalSort<QString> MakeSorter() {
    return TTopologicalSort<QString>([](const QString& a, const QString& b) { return a == b; });
}

// Order and repeated items are kept, so a comparison with a literal list checks the whole output
// at once.
QStringList Items(const TList<QString>& list) {
    QStringList result;
    for (int32_t i = 0; i < list.Count(); ++i)
        result.append(list[i]);
    return result;
}

// Both sorters over the same nodes and dependencies ("A" depends on "B" for the pair A, B).
QStringList SortPlain(const QStringList& nodes, const TPairs& dependencies) {
    auto sorter = MakeSorter();
    // Every node goes in before the first dependency, because AddDependency raises for an element
    // that is not a node yet.
    for (const QString& node : nodes)
        sorter.AddNode(node);
    for (const auto& [node, dependsOn] : dependencies)
        sorter.AddDependency(node, dependsOn);
    TList<QString> output;
    sorter.Sort(output);
    // Asked after Sort, since it reflects how the sort went: true here, false after the cycles
    // tested below.
    EXPECT_TRUE(sorter.CanBeSorted());
    return Items(output);
}

// The name is the key and its lower-case form the item, so "A" is stored with "a" and the output
// holds items.
QStringList SortNamed(const QStringList& nodes, const TPairs& dependencies) {
    TNamedTopologicalSort<QString> sorter;
    for (const QString& node : nodes)
        sorter.AddNode(node, node.toLower());
    for (const auto& [node, dependsOn] : dependencies)
        sorter.AddDependency(node, dependsOn);
    TList<QString> output;
    sorter.Sort(output);
    EXPECT_TRUE(sorter.CanBeSorted());
    // Brings the items back to the spelling of the expected orders: {"c", "b", "a"} becomes
    // "C,B,A" and then {"C", "B", "A"}. Skipping empty parts turns an empty output into an empty
    // list instead of one empty string; node names must not contain a comma.
    return Items(output).join(u',').toUpper().split(u',', Qt::SkipEmptyParts);
}

// A Qt message handler is a plain function and cannot capture, so the list it fills is reached
// through this pointer. It points to a local of the running test and must be null again before
// that list goes away.
QStringList* gTraced = nullptr;

void CaptureTrace(QtMsgType, const QMessageLogContext& context, const QString& message) {
    // The category may be null, and it is compared as text, not as a pointer. Messages of other
    // categories are dropped, so they cannot disturb the expected list.
    if (gTraced && context.category && QByteArray(context.category) == "quorvane.trace")
        gTraced->append(message);
}

} // namespace

// Several rows have more than one valid order and the table fixes which one comes out: with A
// depending on B and on C, "B, C, A" would be valid too, but "C, B, A" is expected. Both sorters
// must agree on it.
TEST(TopologicalSort, OrdersOfTheExamples) {
    const struct {
        const char* name;
        QStringList nodes;
        TPairs dependencies;
        QStringList order;
    } cases[] = {
        {"no dependencies", {"A", "B", "C"}, {}, {"A", "B", "C"}},
        {"chain", {"A", "B", "C"}, {{"A", "B"}, {"B", "C"}}, {"C", "B", "A"}},
        {"last entry numbered first", {"A", "B", "C"}, {{"A", "B"}, {"A", "C"}}, {"C", "B", "A"}},
        {"self dependency ignored", {"A", "B"}, {{"A", "A"}}, {"A", "B"}},
        {"free nodes first", {"A", "B", "C", "D"}, {{"B", "C"}}, {"A", "D", "C", "B"}},
        {"diamond",
         {"D", "B", "C", "A"},
         {{"D", "B"}, {"D", "C"}, {"B", "A"}, {"C", "A"}},
         {"A", "C", "B", "D"}},
        {"duplicate entries", {"A", "B"}, {{"A", "B"}, {"A", "B"}}, {"B", "A"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SortPlain(c.nodes, c.dependencies), c.order) << c.name;
        EXPECT_EQ(SortNamed(c.nodes, c.dependencies), c.order) << c.name;
    }
}

TEST(TopologicalSort, EveryDependencyPrecedesItsDependents) {
    // The fixed seed makes the generator's numbers the same in each run; how std::shuffle uses
    // them is up to the standard library.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        QStringList nodes;
        for (int i = 0; i < 40; ++i)
            nodes.append(QString::number(i));
        // Without shuffling, the nodes would be added as 0 to 39, an order that already meets each
        // dependency, and a sorter that does nothing would pass.
        std::shuffle(nodes.begin(), nodes.end(), random);
        // Acyclic: a node only ever depends on a node with a smaller number.
        TPairs dependencies;
        for (int i = 0; i < 80; ++i) {
            const int a = int(random() % 40);
            const int b = int(random() % 40);
            // Equal numbers are skipped because the check below could not hold for them: no index
            // is less than itself. For a = 12 and b = 30, "30" depends on "12". The same pair may
            // be drawn twice.
            if (a != b)
                dependencies.push_back({QString::number(std::max(a, b)), QString::number(std::min(a, b))});
        }
        for (const QStringList& order : {SortPlain(nodes, dependencies), SortNamed(nodes, dependencies)}) {
            // Must come before the index checks: indexOf gives -1 for a lost dependency, which
            // would pass as "earlier".
            ASSERT_EQ(order.size(), nodes.size());
            for (const auto& [node, dependsOn] : dependencies)
                EXPECT_LT(order.indexOf(dependsOn), order.indexOf(node)) << node.toStdString();
        }
    }
}

TEST(TopologicalSort, CycleFailsAndLeavesOutputAlone) {
    auto sorter = MakeSorter();
    for (const char* node : {"A", "B", "C"})
        sorter.AddNode(node);
    sorter.AddDependency("A", "B");
    sorter.AddDependency("B", "A");
    // C is not part of the cycle but waits for A, so none of the three nodes is ever free.
    sorter.AddDependency("C", "A");
    TList<QString> output;
    output.Add("kept");
    try {
        sorter.Sort(output);
        ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(),
                  "Cycle (circular dependency) detected, cannot sort further. Dependencies left:\r\n");
    }
    EXPECT_FALSE(sorter.CanBeSorted());
    // A sorter that cleared the output first, or appended a partial order before failing, would
    // show here.
    EXPECT_EQ(Items(output), QStringList{"kept"});

    TNamedTopologicalSort<int> named;
    named.AddNode("x", 1);
    named.AddNode("y", 2);
    named.AddDependency("x", "y");
    named.AddDependency("y", "x");
    TList<int> numbers;
    // The handler for EAssertionFailed stands before the one for Exception, so an assertion
    // failure cannot pass for the plain error expected here.
    try {
        named.Sort(numbers);
        ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed&) {
        ADD_FAILURE() << "the named sorter raises a plain error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cycle (circular dependency) detected, cannot sort further!");
    }
    EXPECT_FALSE(named.CanBeSorted());
    EXPECT_EQ(numbers.Count(), 0);
}

TEST(TopologicalSort, NodesAndDependenciesByElement) {
    auto sorter = MakeSorter();
    sorter.ReserveNodes(10);
    sorter.AddNode("A");
    sorter.AddNode("B");
    // Adding an equal element again makes no second node: the sorted output below holds "A" once.
    sorter.AddNode("A");
    try {
        sorter.AddDependency("A", "Z");
        ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "First add node and than its dependencies");
    }
    // Either side of the pair must be a known node. The refused calls leave nothing behind that
    // would affect the sort below.
    EXPECT_THROW(sorter.AddDependency("Z", "A"), EAssertionFailed);

    // Of two equal entries one is removed; what is left still orders B first.
    sorter.AddDependency("A", "B");
    sorter.AddDependency("A", "B");
    sorter.DelDependency("A", "B");
    // Deleting an entry that does not exist does nothing, even when "Z" is no node at all;
    // AddDependency raises for the same pair.
    sorter.DelDependency("B", "A");
    sorter.DelDependency("A", "Z");
    TList<QString> output;
    sorter.Sort(output);
    EXPECT_EQ(Items(output), QStringList({"B", "A"}));

    // The entries are used up: a second sort gives the position order.
    TList<QString> again;
    sorter.Sort(again);
    EXPECT_EQ(Items(again), QStringList({"A", "B"}));

    auto removed = MakeSorter();
    removed.AddNode("A");
    removed.AddNode("B");
    removed.AddDependency("A", "B");
    // Here the only entry is removed, so A is free again and the nodes keep their positions.
    removed.DelDependency("A", "B");
    TList<QString> plain;
    removed.Sort(plain);
    EXPECT_EQ(Items(plain), QStringList({"A", "B"}));
}

TEST(TopologicalSort, NamedNodesAndOutputWithoutDuplicates) {
    TNamedTopologicalSort<QString> sorter;
    EXPECT_TRUE(sorter.AddNode("app", "first"));
    // False means the name was known, yet the new item replaces the old one: the output has
    // "second", not "first". Names respect case, so "App" is a separate node.
    EXPECT_FALSE(sorter.AddNode("app", "second"));
    EXPECT_TRUE(sorter.AddNode("App", "other"));
    EXPECT_TRUE(sorter.AddNode("lib", "library"));
    sorter.AddDependency("app", "lib");

    QStringList traced;
    gTraced = &traced;
    QLoggingCategory::setFilterRules(QStringLiteral("quorvane.trace.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(CaptureTrace);
    // Unlike the plain sorter, the named one does not raise for an unknown name on either side; it
    // writes a trace message and drops the dependency. Quotes inside the text are doubled, so
    // "it's" appears as "it''s".
    sorter.AddDependency("app", "missing");
    sorter.AddDependency("it's", "lib");
    // The former handler goes back first, so nothing is captured any more when the pointer is
    // cleared.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    gTraced = nullptr;
    EXPECT_EQ(traced, QStringList({"'NamedTopologicalSort error: missing node noes not exist'",
                                   "'NamedTopologicalSort error: it''s node noes not exist'"}));

    TList<QString> output;
    // An item already in the output is not added a second time: "library" keeps its place and the
    // other items follow it.
    output.Add("library");
    sorter.Sort(output);
    EXPECT_EQ(Items(output), QStringList({"library", "other", "second"}));
}
