#include "platform/look/FontFamily.h"

#include <QFontDatabase>
#include <QHash>
#include <QStringList>

#include <fontconfig/fontconfig.h>

namespace {

// Fontconfig's substitutes for `family`, in its order, for the request Qt makes when it looks for
// a stand-in: the family bound strongly, an upright style, the system's language, and the generic
// sans-serif family bound weakly (the programs' fonts are sans-serif).
QStringList Substitutes(const QString& family) {
    QStringList substitutes;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return substitutes;
    }
    const QByteArray name = family.toUtf8();
    FcValue value;
    value.type = FcTypeString;
    value.u.s = reinterpret_cast<const FcChar8*>(name.constData());
    FcPatternAdd(pattern, FC_FAMILY, value, FcTrue);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    if (FcPattern* defaults = FcPatternCreate()) {
        FcDefaultSubstitute(defaults);
        FcChar8* language = nullptr;
        if (FcPatternGetString(defaults, FC_LANG, 0, &language) == FcResultMatch) {
            FcPatternAddString(pattern, FC_LANG, language);
        }
        FcPatternDestroy(defaults);
    }
    value.u.s = reinterpret_cast<const FcChar8*>("sans-serif");
    FcPatternAddWeak(pattern, FC_FAMILY, value, FcTrue);
    if (FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
        FcDefaultSubstitute(pattern);
        FcChar8* substitute = nullptr;
        for (int n = 0; FcPatternGetString(pattern, FC_FAMILY, n, &substitute) == FcResultMatch;
             ++n) {
            substitutes.append(QString::fromUtf8(reinterpret_cast<const char*>(substitute)));
        }
    }
    FcPatternDestroy(pattern);
    return substitutes;
}

} // namespace

QString InstalledFamily(const QString& family) {
    static QHash<QString, QString> found;
    if (const auto known = found.constFind(family); known != found.constEnd()) {
        return *known;
    }
    const QStringList installed = QFontDatabase::families();
    QString drawn = family;
    if (!installed.contains(family, Qt::CaseInsensitive)) {
        for (const QString& substitute : Substitutes(family)) {
            if (installed.contains(substitute, Qt::CaseInsensitive)) {
                drawn = substitute;
                break;
            }
        }
    }
    found.insert(family, drawn);
    return drawn;
}
