// A file driver library for the tests, scripted by its ".ini" file (the Config path of the create
// parameters). It keeps the files it archives in its Host folder under ids "P<position>-<number>",
// where the position is the number of its instances alive when the instance was made, so a test
// sees which instance of a storage served a call.
//
// Keys, one "key=value" per line ("#" starts a comment):
//   Journal          the journal file, one line per call; no journal without it
//   Kind, Flags      the driver's kind text and flags
//   ValidInstances   instances at this position and above report themselves invalid, with the
//                    error "instance <position> refused"
//   ArchiveError, RetrieveError, DeleteError
//                    make that call fail with the text
#include "server/Server.Storage.FileDriver.Interface.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

using namespace FileDriverIntf;

namespace {

std::string ToUtf8(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text)
        out += *text < 0x80 ? char(*text) : '?';
    return out;
}

void Put(char16_t* buffer, size_t capacity, const std::string& text) {
    size_t i = 0;
    for (; i < text.size() && i < capacity; ++i)
        buffer[i] = char16_t(static_cast<unsigned char>(text[i]));
    if (i < capacity) buffer[i] = 0;
}

std::atomic<int> LiveInstances{0};

struct TFakeFileDriver {
    std::map<std::string, std::string> Keys;
    std::u16string Kind, Error;
    std::string Host;
    int Position = 0;
    std::atomic<int> Archived{0};

    std::string Get(const std::string& key) const {
        const auto it = Keys.find(key);
        return it == Keys.end() ? std::string() : it->second;
    }
    void Write(const std::string& line) const {
        const std::string journal = Get("Journal");
        if (journal.empty()) return;
        std::ofstream(journal, std::ios::app) << line << '\n';
    }
    // The scripted failure of a call, into the caller's error buffer.
    bool Fails(const char* key, char16_t* error) const {
        if (!Keys.count(key)) return false;
        Put(error, FILE_DRIVER_ERROR_LEN, Get(key));
        return true;
    }
};

} // namespace

extern "C" {

QV_DRIVER_EXPORT TFileDriverHandle CreateDriver(PDriverWideStr name, TFileDriverCreateParameters* parameters,
                                                TFileDriverInfo* info) {
    try {
        auto* driver = new TFakeFileDriver();
        std::ifstream in(ToUtf8(parameters->Config));
        std::string line;
        while (std::getline(in, line)) {
            const size_t eq = line.find('=');
            if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
            driver->Keys[line.substr(0, eq)] = line.substr(eq + 1);
        }
        driver->Host = ToUtf8(parameters->Host);
        driver->Position = LiveInstances++;
        driver->Write("CreateDriver " + std::to_string(driver->Position) + " " + ToUtf8(name) +
                      " host=" + driver->Host + " user=" + ToUtf8(parameters->User) + " password=" +
                      ToUtf8(parameters->Password) + " licenses=" + std::to_string(parameters->LicenseCount));
        const std::string kind = driver->Keys.count("Kind") ? driver->Get("Kind") : "FakeFile";
        driver->Kind.assign(kind.begin(), kind.end());
        std::memset(info->Kind, 0, sizeof info->Kind);
        std::memcpy(info->Kind, driver->Kind.data(), std::min<size_t>(driver->Kind.size(), MAX_KIND_LEN) * 2);
        info->Flags = uint32_t(std::atoi(driver->Get("Flags").c_str()));
        const std::string valid = driver->Get("ValidInstances");
        info->Valid = valid.empty() || driver->Position < std::atoi(valid.c_str());
        if (!info->Valid) {
            const std::string error = "instance " + std::to_string(driver->Position) + " refused";
            driver->Error.assign(error.begin(), error.end());
        }
        info->Error = driver->Error.c_str();
        return driver;
    } catch (...) {
        return nullptr;
    }
}

QV_DRIVER_EXPORT void FreeDriver(TFileDriverHandle driver) {
    auto* d = static_cast<TFakeFileDriver*>(driver);
    if (!d) return;
    d->Write("FreeDriver " + std::to_string(d->Position));
    --LiveInstances;
    delete d;
}

QV_DRIVER_EXPORT TDriverBool FileArchive(TFileDriverHandle driver, PDriverWideStr filePath,
                                         char16_t* idBuffer, char16_t* error) {
    auto* d = static_cast<TFakeFileDriver*>(driver);
    if (d->Fails("ArchiveError", error)) return 0;
    const std::string id = "P" + std::to_string(d->Position) + "-" + std::to_string(++d->Archived);
    std::error_code failed;
    std::filesystem::create_directories(d->Host, failed);
    std::filesystem::copy_file(ToUtf8(filePath), d->Host + "/" + id, failed);
    if (failed) {
        Put(error, FILE_DRIVER_ERROR_LEN, failed.message());
        return 0;
    }
    d->Write("FileArchive " + id);
    Put(idBuffer, FILE_DRIVER_ID_LEN, id);
    return 1;
}

QV_DRIVER_EXPORT TDriverBool FileRetrieve(TFileDriverHandle driver, PDriverWideStr archiveID,
                                          char16_t* pathBuffer, char16_t* error) {
    auto* d = static_cast<TFakeFileDriver*>(driver);
    if (d->Fails("RetrieveError", error)) return 0;
    d->Write("FileRetrieve " + ToUtf8(archiveID));
    Put(pathBuffer, FILE_DRIVER_PATH_LEN, d->Host + "/" + ToUtf8(archiveID));
    return 1;
}

QV_DRIVER_EXPORT TDriverBool FileDelete(TFileDriverHandle driver, PDriverWideStr archiveID, char16_t* error) {
    auto* d = static_cast<TFakeFileDriver*>(driver);
    if (d->Fails("DeleteError", error)) return 0;
    d->Write("FileDelete " + ToUtf8(archiveID));
    std::error_code ignored;
    std::filesystem::remove(d->Host + "/" + ToUtf8(archiveID), ignored);
    return 1;
}

} // extern "C"
