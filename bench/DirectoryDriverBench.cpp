// 1,000 directory users listed through the directory storage driver's exports (ExecuteSQL and one
// ReadSQLResult per row), beside a bare libldap loop of the same search on the same private slapd:
// connect and bind, search with the same filter and attributes, read every value, unbind. Each
// statement of the driver opens and binds its own connection too, so both figures include that.
#include "bench/DriverBenchSupport.h"
#include "bench/BenchShortRun.h"
#include "Common/tests/TestPorts.h"

#include <ldap.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// The environment that Run hands to its child processes. POSIX leaves its declaration to the
// program; through it the SLAPD_ROOTPW set in TBench reaches the slapd script.
extern char** environ;

using namespace DriverIntf;
using DriverBench::Bind;
using DriverBench::Wide;

namespace {

// Sets both how many users WriteDirectory makes and how many each benchmark must find, so the two
// cannot drift apart.
const int Users = BenchSize(1000, 50);
// Must stay above Service, which is built from it: globals of one source file are initialized in
// the order they are written.
const std::string Suffix = "dc=bench,dc=test";
const std::string Service = "cn=service," + Suffix;
const std::string ServicePassword = "service-pw";
// Seven columns, matching the seven values of the row buffer in DriverExports, where 1 is NAME and
// 2 is LABEL. A change to this list must be carried over there.
const char16_t* const Statement =
    u"select ID, NAME, LABEL, DSDN, ENABLED, TYP, TITLE from SYS$GRANTEE where TYP = 1";
// What the driver asks for that search, after probing this directory.
const char* const Filter = "(objectclass=organizationalPerson)";
// The closing null ends the list for libldap.
const char* const Attributes[] = {"objectClass",      "entryUUID", "cn", "entryDN", "displayName",
                                  "departmentNumber", "mail",      "co", "title",   nullptr};

int FreePort() { return TestPorts::FreeLoopbackPort(); }

// Runs a program, waits for its end and returns its exit code, or -1 when it could not be started
// or was ended by a signal. The arguments are taken by value because argv points into these very
// strings, which must live until the spawn.
int Run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Owns the private directory server and the loaded driver for both benchmarks. The constructor
// goes in a needed order: folder, directory data, password variable, server, library, and last the
// driver, which has to reach the running server.
struct TBench {
    std::string Folder;
    int Port = FreePort();
    TCreateDriverFunc CreateDriver;
    TFreeDriverFunc FreeDriver;
    TCreateTransactionFunc CreateTransaction;
    TFreeTransactionFunc FreeTransaction;
    TExecuteSQLFunc ExecuteSQL;
    TReadSQLResultFunc ReadSQLResult;
    TFreeSQLResultFunc FreeSQLResult;
    TDriverHandle Driver = nullptr;
    // Kept as members because the create parameters hold bare pointers into these strings.
    std::u16string Name = Wide(Suffix), Host, User = Wide(Service), Password = Wide(ServicePassword);

    TBench() {
        // A writable array, since mkdtemp replaces the X characters in place.
        char folder[] = "/tmp/quorvane-dsbench-XXXXXX";
        if (!mkdtemp(folder)) throw std::runtime_error("no temporary folder");
        Folder = folder;
        WriteDirectory();
        // Set before the script is started, because a child gets its copy of the environment at
        // its start.
        setenv("SLAPD_ROOTPW", "bench-admin-pw", 1);
        if (Run({QUORVANE_SLAPD_SERVER_SCRIPT, "start", Folder, std::to_string(Port)}) != 0)
            throw std::runtime_error("slapd did not start");
        // RTLD_NOW resolves the library's functions here, so a missing one stops the set-up and
        // not a timed round. The library is not closed again, which keeps the bound pointers
        // valid.
        void* library = dlopen(QUORVANE_DIRECTORY_DRIVER, RTLD_NOW | RTLD_LOCAL);
        if (!library) throw std::runtime_error(dlerror());
        CreateDriver = Bind<TCreateDriverFunc>(library, "CreateDriver");
        FreeDriver = Bind<TFreeDriverFunc>(library, "FreeDriver");
        CreateTransaction = Bind<TCreateTransactionFunc>(library, "CreateTransaction");
        FreeTransaction = Bind<TFreeTransactionFunc>(library, "FreeTransaction");
        ExecuteSQL = Bind<TExecuteSQLFunc>(library, "ExecuteSQL");
        ReadSQLResult = Bind<TReadSQLResultFunc>(library, "ReadSQLResult");
        FreeSQLResult = Bind<TFreeSQLResultFunc>(library, "FreeSQLResult");
        Host = Wide("LDAP:127.0.0.1:" + std::to_string(Port));
        TDriverCreateParameters parameters{};
        parameters.Name = Name.c_str();
        parameters.Host = Host.c_str();
        parameters.User = User.c_str();
        parameters.Password = Password.c_str();
        TDriverInfo info{};
        Driver = CreateDriver(u"quorvane.directoryservices", &parameters, &info);
        if (!info.Valid) throw std::runtime_error("the driver did not reach the directory");
    }
    // The reverse of the set-up: the driver goes while its server still runs, and the folder only
    // after the server was told to stop.
    ~TBench() {
        FreeDriver(Driver);
        Run({QUORVANE_SLAPD_SERVER_SCRIPT, "stop", Folder});
        Run({"rm", "-rf", Folder});
    }

    // Parents come before their children, and an empty line ends each entry. User 7 becomes
    // cn=user7,ou=people,dc=bench,dc=test. The service entry is an organizationalRole, so Filter
    // passes it over and the search finds exactly Users entries.
    void WriteDirectory() const {
        std::ofstream out(Folder + "/data.ldif");
        out << "dn: " << Suffix
            << "\nobjectClass: dcObject\nobjectClass: organization\no: Bench\ndc: bench\n\n"
            << "dn: " << Service << "\nobjectClass: organizationalRole\nobjectClass: simpleSecurityObject\n"
            << "cn: service\nuserPassword: " << ServicePassword << "\n\n"
            << "dn: ou=people," << Suffix << "\nobjectClass: organizationalUnit\nou: people\n\n";
        for (int i = 0; i < Users; ++i)
            out << "dn: cn=user" << i << ",ou=people," << Suffix << "\nobjectClass: inetOrgPerson\ncn: user"
                << i << "\nsn: User\ndisplayName: User number " << i << "\nmail: user" << i
                << "@bench.test\ntitle: Staff\n\n";
    }
};

// Built on the first call, ahead of that benchmark's timed loop, and then reused, also when the
// library calls a benchmark function again with more iterations.
TBench& Bench() {
    static TBench bench;
    return bench;
}

// One transaction serves all rounds; each round executes the statement, reads its rows and frees
// the result.
void DriverExports(benchmark::State& state) {
    TBench& b = Bench();
    TTransactionHandle t = b.CreateTransaction(b.Driver);
    std::vector<TValue> row(7);
    for (auto _ : state) {
        TDriverResult info{};
        TSQLResultHandle result = b.ExecuteSQL(t, Statement, nullptr, 0, &info);
        // Both the loop's bound and the variable ReadSQLResult is given to write to, so a count
        // changed during reading moves the end of the loop. The check below sees the final value.
        int32_t fetched = info.Fetched;
        int64_t bytes = 0;
        for (int32_t r = 0; r < fetched; ++r) {
            b.ReadSQLResult(result, row.data(), &fetched);
            bytes += row[1].AsAnsiString.Size + row[2].AsAnsiString.Size;
        }
        // Freed ahead of the check, so leaving the loop on a wrong count keeps no result behind.
        b.FreeSQLResult(result);
        benchmark::DoNotOptimize(bytes);
        if (fetched != Users) {
            state.SkipWithError("the driver did not list every user");
            break;
        }
    }
    b.FreeTransaction(t);
    state.SetItemsProcessed(state.iterations() * Users);
}

void BareLibldap(benchmark::State& state) {
    TBench& b = Bench();
    const std::string uri = "ldap://127.0.0.1:" + std::to_string(b.Port);
    for (auto _ : state) {
        LDAP* ld = nullptr;
        // This only prepares the handle; the connection is opened by the first operation, the
        // bind.
        ldap_initialize(&ld, uri.c_str());
        const int version = LDAP_VERSION3;
        // Has to come before the bind: ldap_sasl_bind_s refuses a handle set to a protocol below
        // version 3.
        ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
        berval credentials{};
        credentials.bv_val = const_cast<char*>(ServicePassword.c_str());
        credentials.bv_len = ServicePassword.size();
        ldap_sasl_bind_s(ld, Service.c_str(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, nullptr);
        LDAPMessage* answer = nullptr;
        ldap_search_ext_s(ld, Suffix.c_str(), LDAP_SCOPE_SUBTREE, Filter, const_cast<char**>(Attributes), 0,
                          nullptr, nullptr, nullptr, 0, &answer);
        int entries = 0;
        int64_t bytes = 0;
        // The entries are pointers into answer, so it may be freed only after this loop.
        for (LDAPMessage* e = ldap_first_entry(ld, answer); e; e = ldap_next_entry(ld, e)) {
            ++entries;
            BerElement* ber = nullptr;
            // Each kind of memory has its own release: the name by ldap_memfree, the values by
            // ldap_value_free_len, and the cursor by ber_free with 0, as its buffer belongs to the
            // message.
            for (char* a = ldap_first_attribute(ld, e, &ber); a; a = ldap_next_attribute(ld, e, ber)) {
                if (berval** values = ldap_get_values_len(ld, e, a)) {
                    for (berval** v = values; *v; ++v)
                        bytes += long((*v)->bv_len);
                    ldap_value_free_len(values);
                }
                ldap_memfree(a);
            }
            if (ber) ber_free(ber, 0);
        }
        ldap_msgfree(answer);
        // Also frees the handle, so it comes before the check that may leave the loop.
        ldap_unbind_ext_s(ld, nullptr, nullptr);
        benchmark::DoNotOptimize(bytes);
        if (entries != Users) {
            state.SkipWithError("the search did not list every user");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * Users);
}

} // namespace

// Registered first, so in a full run this benchmark is the one that triggers the set-up.
BENCHMARK(BareLibldap)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(2.0, 0.01));
BENCHMARK(DriverExports)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(2.0, 0.01));
