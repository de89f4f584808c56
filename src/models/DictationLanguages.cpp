/*
 * Holds the fixed table of dictation languages and turns it into the list that callers read. The
 * first call of all() walks the table, converts the texts to QString and computes each flag from
 * the row's country; later calls return the same list. allCodes() is derived from that list, so
 * both share the order of the table rows.
 */
#include "models/DictationLanguages.h"

#include <array>

namespace {

// Plain character pointers let the table be constexpr. The table's size is written out, so an
// added row needs a larger number to compile, while a removed row without a smaller number leaves
// a last row of null pointers.
struct LanguageRow {
    const char* code;
    const char* name;
    const char* country; // ISO 3166-1 code, or "GB-WLS" for Wales
};

// clang-format off
constexpr std::array<LanguageRow, 100> kRows{{
        {"en", "English", "US"},
        {"zh", "Mandarin (Simplified)", "CN"},
        {"es", "Spanish", "ES"},
        {"af", "Afrikaans", "ZA"},
        {"sq", "Albanian", "AL"},
        {"am", "Amharic", "ET"},
        {"ar", "Arabic", "SA"},
        {"hy", "Armenian", "AM"},
        {"as", "Assamese", "IN"},
        {"az", "Azerbaijani", "AZ"},
        {"ba", "Bashkir", "RU"},
        {"eu", "Basque", "ES"},
        {"be", "Belarusian", "BY"},
        {"bn", "Bengali", "BD"},
        {"bs", "Bosnian", "BA"},
        {"br", "Breton", "FR"},
        {"bg", "Bulgarian", "BG"},
        {"yue", "Cantonese", "HK"},
        {"ca", "Catalan", "ES"},
        {"hr", "Croatian", "HR"},
        {"cs", "Czech", "CZ"},
        {"da", "Danish", "DK"},
        {"nl", "Dutch", "NL"},
        {"et", "Estonian", "EE"},
        {"fo", "Faroese", "FO"},
        {"fi", "Finnish", "FI"},
        {"fr", "French", "FR"},
        {"gl", "Galician", "ES"},
        {"ka", "Georgian", "GE"},
        {"de", "German", "DE"},
        {"el", "Greek", "GR"},
        {"gu", "Gujarati", "IN"},
        {"ht", "Haitian Creole", "HT"},
        {"ha", "Hausa", "NG"},
        {"haw", "Hawaiian", "US"},
        {"he", "Hebrew", "IL"},
        {"hi", "Hindi", "IN"},
        {"hu", "Hungarian", "HU"},
        {"is", "Icelandic", "IS"},
        {"id", "Indonesian", "ID"},
        {"it", "Italian", "IT"},
        {"ja", "Japanese", "JP"},
        {"jv", "Javanese", "ID"},
        {"kn", "Kannada", "IN"},
        {"kk", "Kazakh", "KZ"},
        {"km", "Khmer", "KH"},
        {"ko", "Korean", "KR"},
        {"lo", "Lao", "LA"},
        {"la", "Latin", "VA"},
        {"lv", "Latvian", "LV"},
        {"ln", "Lingala", "CD"},
        {"lt", "Lithuanian", "LT"},
        {"lb", "Luxembourgish", "LU"},
        {"mk", "Macedonian", "MK"},
        {"mg", "Malagasy", "MG"},
        {"ms", "Malay", "MY"},
        {"ml", "Malayalam", "IN"},
        {"mt", "Maltese", "MT"},
        {"mi", "Maori", "NZ"},
        {"mr", "Marathi", "IN"},
        {"mn", "Mongolian", "MN"},
        {"my", "Myanmar", "MM"},
        {"ne", "Nepali", "NP"},
        {"no", "Norwegian", "NO"},
        {"nn", "Nynorsk", "NO"},
        {"oc", "Occitan", "FR"},
        {"ps", "Pashto", "AF"},
        {"fa", "Persian", "IR"},
        {"pl", "Polish", "PL"},
        {"pt", "Portuguese", "PT"},
        {"pa", "Punjabi", "IN"},
        {"ro", "Romanian", "RO"},
        {"ru", "Russian", "RU"},
        {"sa", "Sanskrit", "IN"},
        {"sr", "Serbian", "RS"},
        {"sn", "Shona", "ZW"},
        {"sd", "Sindhi", "PK"},
        {"si", "Sinhala", "LK"},
        {"sk", "Slovak", "SK"},
        {"sl", "Slovenian", "SI"},
        {"so", "Somali", "SO"},
        {"su", "Sundanese", "ID"},
        {"sw", "Swahili", "KE"},
        {"sv", "Swedish", "SE"},
        {"tl", "Tagalog", "PH"},
        {"tg", "Tajik", "TJ"},
        {"ta", "Tamil", "IN"},
        {"tt", "Tatar", "RU"},
        {"te", "Telugu", "IN"},
        {"th", "Thai", "TH"},
        {"bo", "Tibetan", "CN"},
        {"tr", "Turkish", "TR"},
        {"tk", "Turkmen", "TM"},
        {"uk", "Ukrainian", "UA"},
        {"ur", "Urdu", "PK"},
        {"uz", "Uzbek", "UZ"},
        {"vi", "Vietnamese", "VN"},
        {"cy", "Welsh", "GB-WLS"},
        {"yi", "Yiddish", "IL"},
        {"yo", "Yoruba", "NG"},
}};
// clang-format on

char32_t regionalIndicator(char letter)
{
    // Valid for 'A' to 'Z' only, which map onto 26 consecutive code points: 'U' is 20 past 'A' and
    // gives U+1F1FA. A lower-case 'a' would be 32 past and land outside that range.
    return U'\U0001F1E6' + static_cast<char32_t>(letter - 'A');
}

// Wales has no country code of its own: its flag is the black flag followed by the tag letters
// of "gbwls" and the cancel tag.
QString walesFlag()
{
    std::u32string flag{U'\U0001F3F4'};
    // Tag characters mirror ASCII at a fixed offset, so 'g' (0x67) becomes U+E0067.
    for (char letter : {'g', 'b', 'w', 'l', 's'})
        flag += U'\U000E0000' + static_cast<char32_t>(letter);
    // The cancel tag ends the sequence; without it the tag letters do not form a complete flag.
    flag += U'\U000E007F';
    // These code points lie above U+FFFF, so each takes two QChars: the seven of this flag make a
    // string of length 14.
    return QString::fromStdU32String(flag);
}

} // namespace

QString DictationLanguages::flag(const QString& country)
{
    // Wales has to be caught before the letter loop, which would also shift the hyphen and produce
    // characters that are no flag.
    if (country == QLatin1String("GB-WLS"))
        return walesFlag();
    std::u32string flag;
    // A flag is simply the two letters' indicators side by side: "FR" gives U+1F1EB U+1F1F7. An
    // empty country gives an empty string.
    for (QChar letter : country)
        flag += regionalIndicator(letter.toLatin1());
    return QString::fromStdU32String(flag);
}

const QList<DictationLanguage>& DictationLanguages::all()
{
    // A function-local static is initialised once, even when several threads make the first call,
    // and the returned reference stays valid until the program's statics are destroyed.
    static const QList<DictationLanguage> languages = [] {
        QList<DictationLanguage> built;
        for (const LanguageRow& row : kRows)
            built.append({QString::fromLatin1(row.code), QString::fromLatin1(row.name), flag(QLatin1String(row.country))});
        return built;
    }();
    return languages;
}

QList<QString> DictationLanguages::allCodes()
{
    // A new list is built on each call, so the caller may change it without touching the shared
    // one.
    QList<QString> codes;
    for (const DictationLanguage& language : all())
        codes.append(language.code);
    return codes;
}
