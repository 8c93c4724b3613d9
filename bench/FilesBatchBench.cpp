// Packing and encrypting one 100 MB file of an update batch (a document of a class that compresses
// and encrypts, BeginFilesUpdate on its file list) beside the floor: zlib deflate at the same
// level (the archive library's default for deflate, 9) plus OpenSSL AES-256-GCM over the same
// bytes, in memory. One run each.
#include "Client/tests/ClientRecordingSession.h"
#include "bench/BenchShortRun.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Session.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <random>

using namespace ClientModelTests;

namespace {

// 104,857,600 bytes in a full run, 1,048,576 in a short one.
const int64_t SSize = BenchSize<int64_t>(100 * 1024 * 1024, 1024 * 1024);

// Text-like bytes that deflate to about a third.
QByteArray Content() {
    // Left unfilled because the loop below writes every byte.
    QByteArray bytes(SSize, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, so the packed sizes can be compared
    // between runs.
    std::mt19937 random(7);
    const char words[] = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu ";
    // About one byte in four is a random letter; the others follow the word list by position. The
    // list has 67 characters without its closing zero, so byte 70 takes index 3, the h of alpha.
    for (int64_t i = 0; i < SSize; ++i)
        bytes[qsizetype(i)] = (random() % 4 == 0) ? char('a' + random() % 26) : words[i % (sizeof(words) - 1)];
    return bytes;
}

double Seconds(std::chrono::steady_clock::time_point AFrom) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - AFrom).count();
}

// Compresses first and then encrypts the packed bytes, as encrypted bytes would hardly deflate.
// Reserving the buffers counts in the time; a failed compression ends the program.
double Floor(const QByteArray& ABytes) {
    const auto start = std::chrono::steady_clock::now();
    // Goes in as the room available, the worst case for this input, and comes back from compress2
    // as the packed length. The cipher buffer and the encryption rely on that second meaning.
    uLongf size = compressBound(uLong(ABytes.size()));
    std::vector<Bytef> packed(size);
    if (compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(ABytes.data()), uLong(ABytes.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        std::abort();
    unsigned char key[32] = {1}, iv[12] = {2}, tag[16];
    // GCM gives as many bytes as it takes, so the packed length is enough room and the final call
    // adds nothing.
    std::vector<unsigned char> cipher(size);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, iv);
    EVP_EncryptUpdate(ctx, cipher.data(), &written, packed.data(), int(size));
    EVP_EncryptFinal_ex(ctx, cipher.data() + written, &written);
    // The tag can be read only after the final call.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
    EVP_CIPHER_CTX_free(ctx);
    const double seconds = Seconds(start);
    std::printf("floor: deflate %lld -> %lu bytes, AES-GCM: %.3f s\n", static_cast<long long>(ABytes.size()),
                static_cast<unsigned long>(size), seconds);
    return seconds;
}

} // namespace

// Times one BeginFilesUpdate on a record holding the big file, then Floor on the same bytes, and
// prints their ratio. Returns 1 when the source file cannot be written in full.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QByteArray bytes = Content();
    const QString source = folder.filePath(QStringLiteral("big.txt"));
    {
        // The inner block closes the file, so all its bytes are written out before the batch reads
        // it.
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return 1;
    }
    // Declared before the session that uses it, so it is released after it.
    TRef<TRecordingSession> server(new TRecordingSession());
    TSession session(server.get());
    session.fCacheRootDir = folder.filePath(QStringLiteral("cache/"));
    session.SetSystemEncryptionKey(QByteArray(32, 'k'));
    TDataClass* meta = session.GetChickenEggDataClass();
    TRef<TDataClass> cls(new TDataClass(&session, meta, nullptr));
    cls->SetValueQuietly(meta->fidx_ID, QStringLiteral("1e771e771e771e771e771e771e771e77"));
    cls->SetValueQuietly(meta->fidx_Name, QStringLiteral("LETTER"));
    cls->SetValueQuietly(meta->fidx_Label, QStringLiteral("Letters"));
    cls->SetValueQuietly(meta->fidx_Flags, TVariant(int32_t(0x200 | 0x10000 | 0x20000)));
    auto definition = std::make_unique<TClassDefinition>();
    definition->FromString(QStringLiteral("<object version=\"4.0\" className=\"TClassDefinition\"><name>LETTER</name>"
                                          "<fields><field0><name>TITLE</name><type>VarString</type><size>64</size>"
                                          "</field0></fields></object>"));
    // The definition's ownership passes to the class here; the local pointer is empty afterwards.
    cls->SetBootstrapDefinition(std::move(definition));
    TRef<TDataRecords> set(new TDataRecords(&session, cls.get()));
    auto* record = static_cast<TDataRecord*>(set->Add());
    record->Files()->Add(QStringLiteral("big.txt"), source);

    // The clock starts after the file was added to the record, so the figure covers
    // BeginFilesUpdate alone.
    const auto start = std::chrono::steady_clock::now();
    TRef<IFileTransfer> batch = record->Files()->BeginFilesUpdate();
    const double model = Seconds(start);
    std::printf("batch: %u stored bytes: %.3f s\n", batch->Get(0)->size, model);
    const double floor = Floor(bytes);
    // Above 1 the batch is slower than the floor: 6 s beside 4 s prints 1.50.
    std::printf("ratio batch / floor: %.2f\n", model / floor);
    QFile::remove(batch->Get(0)->FilePath);
    return 0;
}
