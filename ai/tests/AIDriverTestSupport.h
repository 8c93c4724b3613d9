// The AI driver libraries as the server uses them: a private copy of a built library beside an ini
// file of the test's own (the settings are read when a library is loaded, so each test loads its
// copy anew), one call of `Ask` into a private folder, and what that call left there.
#pragma once

#include "ai/tests/FakeAIService.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include <dlfcn.h>

namespace AITest {

using TAsk = void (*)(const char* AAPIKey, const char* AInput, const char* AOutputPath,
                      const char* AAnswerPath);

struct TDriverKind {
    const char* Name;
    const char* Library;
    const char* Section;
    const char* Path;
};
inline const TDriverKind OpenAI{"quorvane.openai", QUORVANE_OPENAI_DRIVER, "OpenAI", "/v1/responses"};
inline const TDriverKind Anthropic{"quorvane.anthropic", QUORVANE_ANTHROPIC_DRIVER, "Anthropic",
                                   "/v1/messages"};

inline const char* const SKey = "sk-test-KEY-5521-secret";
constexpr std::string_view SByteOrderMark = "\xEF\xBB\xBF";

// The ini lines that point a driver at the fake service and trust the test CA.
inline std::string FakeSettings(const FakeAI::TFakeAIService& AService) {
    return "endpoint=" + AService.Endpoint() + "\nca-file=" + FakeAI::Certificates().CAFile + "\n";
}

class TLoadedDriver {
public:
    // The section's lines go under the driver's own section header; AIni replaces the whole file.
    TLoadedDriver(const TDriverKind& AKind, const std::string& ASectionLines,
                  const std::string* AIni = nullptr) {
        const QString library = fDir.filePath(QLatin1String(AKind.Name) + QStringLiteral(".so"));
        EXPECT_TRUE(QFile::copy(QString::fromUtf8(AKind.Library), library));
        QFile ini(fDir.filePath(QLatin1String(AKind.Name) + QStringLiteral(".ini")));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        const std::string text = AIni ? *AIni : "[" + std::string(AKind.Section) + "]\n" + ASectionLines;
        ini.write(text.data(), qint64(text.size()));
        ini.close();
        fHandle = dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(fHandle, nullptr) << dlerror();
        if (fHandle) Ask = reinterpret_cast<TAsk>(dlsym(fHandle, "Ask"));
        EXPECT_NE(Ask, nullptr);
    }
    ~TLoadedDriver() {
        if (fHandle) dlclose(fHandle);
    }
    TLoadedDriver(const TLoadedDriver&) = delete;
    TLoadedDriver& operator=(const TLoadedDriver&) = delete;

    TAsk Ask = nullptr;

private:
    QTemporaryDir fDir;
    void* fHandle = nullptr;
};

// What one call left in its folder.
struct TCallResult {
    bool HasAnswer = false;
    bool HasResponse = false;
    // The texts after their byte-order mark.
    std::string Answer;
    std::string Response;
    bool AnswerHasMark = false;
    bool ResponseHasMark = false;
    // Every other entry of the folder (temporary files that stayed), hidden ones included.
    QStringList Others;
};

inline QByteArray ReadAll(const QString& AFileName) {
    QFile file(AFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One call; AAnswerFile, when given, replaces the answer file's path.
inline TCallResult Call(const TLoadedDriver& ADriver, const char* AInput, const std::string& AKey = SKey,
                        const QString& AAnswerFile = {}) {
    TCallResult result;
    const QTemporaryDir folder;
    const QString output = folder.filePath(QStringLiteral("0123456789abcdef0123456789abcdef.ai.full.json"));
    const QString answer =
        AAnswerFile.isEmpty()
            ? folder.filePath(QStringLiteral("0123456789abcdef0123456789abcdef.ai.answer.json"))
            : AAnswerFile;
    if (!ADriver.Ask) return result;
    ADriver.Ask(AKey.c_str(), AInput, QFile::encodeName(output).constData(),
                QFile::encodeName(answer).constData());
    const auto take = [](const QString& AName, bool& AExists, std::string& AText, bool& AMark) {
        AExists = QFile::exists(AName);
        const QByteArray bytes = ReadAll(AName);
        AMark = bytes.startsWith(SByteOrderMark.data());
        AText = (AMark ? bytes.mid(qsizetype(SByteOrderMark.size())) : bytes).toStdString();
    };
    take(answer, result.HasAnswer, result.Answer, result.AnswerHasMark);
    take(output, result.HasResponse, result.Response, result.ResponseHasMark);
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (folder.filePath(name) != output && folder.filePath(name) != answer) result.Others << name;
    return result;
}

} // namespace AITest
