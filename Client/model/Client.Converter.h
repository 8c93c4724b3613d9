// Converters: apps whose class name is the input format they accept and whose exported class names
// the output formats it makes ("formats") and converts one file into one of them ("convert"). Both
// are reached by evaluating a small script that imports the app's module. Main thread only.
#pragma once

#include "Client/model/Client.Applications.h"

#include <QString>

#include <vector>

class TConverter : public TApplication {
    Q_GADGET
    QV_OBJECT(TConverter)
public:
    // One output format: its key, handed back to the converter, and the name shown to the user.
    struct TFormat {
        QString Format;
        QString Label;
    };

    TConverter(TSession* ASession, TDataClass* ADataClass, TRecords* ARecords);
    TRef<TRecord> CreateRecord() override;

    // The app class name.
    QString InFormat() { return GetAppClassName(); }
    // The formats the app's class names, asked for while none are kept (so a class that names none
    // is asked again on every call). Raises the script's failure and, for a value that is not an
    // array, SBadFormats.
    const std::vector<TFormat>& OutFormats();
    // Hands the files and the format key to the convert function of the app's class and returns
    // at once; the outcome reaches one of the callbacks later. Raises when the app has no main file
    // or its name is no dotted script name, and when the script text fails.
    void Convert(const QString& AInFile, const QString& AOutFile, const QString& AFormat,
                 TSuccessCallback<> AOnSuccess, TErrorCallback AOnError);

    static const QString SFormatsScript;
    static const QString SConvertScript;
    static const QString SBadFormats;
    static const QString SNoMainFile;

private:
    void LoadFormats();
    std::vector<TFormat> fOutFormats;
};

class TConverters : public TApplications {
    Q_GADGET
    QV_OBJECT(TConverters)
public:
    explicit TConverters(TSession* ASession);
    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;

    TConverter* Get(int32_t AIndex) const { return TRecords::Get<TConverter>(AIndex); }
    // The converters whose input format matches (leading dots off, any case), in list order.
    std::vector<TConverter*> GetByInFormat(const QString& AFormat) const;
    // For each converter in list order, once for each of the formats it matches.
    std::vector<TConverter*> GetByInFormats(const QStringList& AFormats) const;
};
