/*
 * Ties hashed registry keys to fields of one plain settings record, fills that record with
 * defaults and then lets the registry write over them. The table is the link: ReadSettings walks
 * it row by row and hands the device a key, a value type and the address of the matching field.
 * SetSettingDefaults does not use the table but assigns fields by name, so a new setting needs a
 * struct member, a row and, if its default is not zero, an assignment. The defaults must go in
 * before the read because they clear the whole record. Chip-dependent changes and range checks are
 * left to the loader.
 */
#include "newest/Settings.h"

#include "core/Device.h"

#include <cstring>

namespace Ardo4 {

// Each row's type must agree with the declared field, because the address passed to the reader
// carries no type of its own and the compiler cannot compare the two. The offsets include
// alignment padding: with one-byte bools and four-byte aligned integers the first five rows come
// to 0, 1, 4, 8 and 12. Taking them from offsetof keeps the rows right when fields move. The array
// bound is SettingCount, so a row too many fails to compile, while a row too few compiles and
// leaves a zeroed entry with a null key at the end. Raise the count together with the table.
const SettingDesc kSettingDescs[SettingCount] = {
    {"#4032484395", ::Platform::SettingBool, offsetof(Settings, h4032484395)},
    {"#152448562", ::Platform::SettingBool, offsetof(Settings, h152448562)},
    {"#3253866853", ::Platform::SettingUint32, offsetof(Settings, h3253866853)},
    {"#2803972389", ::Platform::SettingBool, offsetof(Settings, h2803972389)},
    {"#2912214255", ::Platform::SettingUint32, offsetof(Settings, h2912214255)},
    {"#2524848317", ::Platform::SettingUint32, offsetof(Settings, h2524848317)},
    {"#648332656", ::Platform::SettingBool, offsetof(Settings, h648332656)},
    {"#2513564173", ::Platform::SettingUint32, offsetof(Settings, h2513564173)},
    {"#3209844386", ::Platform::SettingBool, offsetof(Settings, h3209844386)},
    {"#568899790", ::Platform::SettingUint32, offsetof(Settings, h568899790)},
    {"#1387491670", ::Platform::SettingBool, offsetof(Settings, h1387491670)},
    {"#3286240530", ::Platform::SettingBool, offsetof(Settings, h3286240530)},
    {"#522975064", ::Platform::SettingBool, offsetof(Settings, h522975064)},
    {"#2371341558", ::Platform::SettingBool, offsetof(Settings, h2371341558)},
    {"#2362017720", ::Platform::SettingBool, offsetof(Settings, h2362017720)},
    {"#3793345169", ::Platform::SettingBool, offsetof(Settings, h3793345169)},
    {"#536295180", ::Platform::SettingUint32, offsetof(Settings, h536295180)},
    {"#562025936", ::Platform::SettingUint32, offsetof(Settings, h562025936)},
    {"#2575501128", ::Platform::SettingUint32, offsetof(Settings, h2575501128)},
    {"#2815557665", ::Platform::SettingUint32, offsetof(Settings, h2815557665)},
    {"#3026220909", ::Platform::SettingUint32, offsetof(Settings, h3026220909)},
    {"#307687750", ::Platform::SettingBool, offsetof(Settings, h307687750)},
    {"#3595964543", ::Platform::SettingBool, offsetof(Settings, h3595964543)},
    {"#1980889386", ::Platform::SettingBool, offsetof(Settings, h1980889386)},
    {"#3211778437", ::Platform::SettingBool, offsetof(Settings, h3211778437)},
    {"#1522517871", ::Platform::SettingBool, offsetof(Settings, h1522517871)},
    {"#3501215503", ::Platform::SettingBool, offsetof(Settings, h3501215503)},
    {"#849586198", ::Platform::SettingBool, offsetof(Settings, h849586198)},
    {"#1805524835", ::Platform::SettingBool, offsetof(Settings, h1805524835)},
    {"#3547313499", ::Platform::SettingUint32, offsetof(Settings, h3547313499)},
    {"#558448268", ::Platform::SettingBool, offsetof(Settings, h558448268)},
    {"#3294293377", ::Platform::SettingBool, offsetof(Settings, h3294293377)},
    {"#2065357817", ::Platform::SettingUint32, offsetof(Settings, h2065357817)},
    {"#1839281642", ::Platform::SettingUint32, offsetof(Settings, h1839281642)},
    {"#1283469649", ::Platform::SettingUint32, offsetof(Settings, h1283469649)},
    {"#4156712597", ::Platform::SettingBool, offsetof(Settings, h4156712597)},
    {"#1336428223", ::Platform::SettingUint32, offsetof(Settings, h1336428223)},
    {"#2274962091", ::Platform::SettingUint32, offsetof(Settings, h2274962091)},
    {"#622742320", ::Platform::SettingUint32, offsetof(Settings, h622742320)},
    {"#500094222", ::Platform::SettingUint32, offsetof(Settings, h500094222)},
    {"#3454740625", ::Platform::SettingFloat, offsetof(Settings, h3454740625)},
    {"#2896241920", ::Platform::SettingUint32, offsetof(Settings, h2896241920)},
    {"#3807746724", ::Platform::SettingUint32, offsetof(Settings, h3807746724)},
    {"#4265805768", ::Platform::SettingUint32, offsetof(Settings, h4265805768)},
    {"#4075672123", ::Platform::SettingUint32, offsetof(Settings, h4075672123)},
    {"#1693673697", ::Platform::SettingUint32, offsetof(Settings, h1693673697)},
    {"#169905281", ::Platform::SettingUint32, offsetof(Settings, h169905281)},
    {"#2385212232", ::Platform::SettingUint32, offsetof(Settings, h2385212232)},
    {"#338431624", ::Platform::SettingUint32, offsetof(Settings, h338431624)},
    {"#3662550551", ::Platform::SettingUint32, offsetof(Settings, h3662550551)},
    {"#1161534418", ::Platform::SettingBool, offsetof(Settings, h1161534418)},
    {"#639180784", ::Platform::SettingBool, offsetof(Settings, h639180784)},
    {"#3454725195", ::Platform::SettingBool, offsetof(Settings, h3454725195)},
    {"#400732309", ::Platform::SettingUint32, offsetof(Settings, h400732309)},
    {"#409766951", ::Platform::SettingUint32, offsetof(Settings, h409766951)},
    {"#1604056243", ::Platform::SettingBool, offsetof(Settings, h1604056243)},
    {"#1373800440", ::Platform::SettingBool, offsetof(Settings, h1373800440)},
    {"#2495259643", ::Platform::SettingUint32, offsetof(Settings, h2495259643)},
    {"#1346961557", ::Platform::SettingBool, offsetof(Settings, h1346961557)},
    {"#3826833505", ::Platform::SettingBool, offsetof(Settings, h3826833505)},
    {"#3279973116", ::Platform::SettingUint32, offsetof(Settings, h3279973116)},
    {"#3367458304", ::Platform::SettingBool, offsetof(Settings, h3367458304)},
    {"#1209868797", ::Platform::SettingUint32, offsetof(Settings, h1209868797)},
    {"#1593704846", ::Platform::SettingUint32, offsetof(Settings, h1593704846)},
    {"#1073203284", ::Platform::SettingUint32, offsetof(Settings, h1073203284)},
    {"#2447823699", ::Platform::SettingUint32, offsetof(Settings, h2447823699)},
    {"#552599054", ::Platform::SettingBool, offsetof(Settings, h552599054)},
    {"#4239968103", ::Platform::SettingBool, offsetof(Settings, h4239968103)},
    {"#3564556450", ::Platform::SettingUint32, offsetof(Settings, h3564556450)},
    {"#3876424429", ::Platform::SettingUint32, offsetof(Settings, h3876424429)},
    {"#588781428", ::Platform::SettingUint32, offsetof(Settings, h588781428)},
    {"#25680884", ::Platform::SettingUint32, offsetof(Settings, h25680884)},
    {"#3013509235", ::Platform::SettingBool, offsetof(Settings, h3013509235)},
    {"#2950286264", ::Platform::SettingBool, offsetof(Settings, h2950286264)},
    {"#464933711", ::Platform::SettingBool, offsetof(Settings, h464933711)},
    {"#1042489726", ::Platform::SettingBool, offsetof(Settings, h1042489726)},
    {"#2734740323", ::Platform::SettingBool, offsetof(Settings, h2734740323)},
    {"#3629124844", ::Platform::SettingUint64, offsetof(Settings, h3629124844)},
    {"#830275381", ::Platform::SettingUint64, offsetof(Settings, h830275381)},
    {"#3892861530", ::Platform::SettingUint32, offsetof(Settings, h3892861530)},
    {"#3574331626", ::Platform::SettingUint32, offsetof(Settings, h3574331626)},
    {"#2849727856", ::Platform::SettingUint32, offsetof(Settings, h2849727856)},
    {"#3256572933", ::Platform::SettingBool, offsetof(Settings, h3256572933)},
    {"#3837697457", ::Platform::SettingBool, offsetof(Settings, h3837697457)},
    {"#1253898010", ::Platform::SettingBool, offsetof(Settings, h1253898010)},
    {"#3595245251", ::Platform::SettingUint32, offsetof(Settings, h3595245251)},
    {"#3074921727", ::Platform::SettingUint32, offsetof(Settings, h3074921727)},
    {"#2052449", ::Platform::SettingUint32, offsetof(Settings, h2052449)},
    {"#608721679", ::Platform::SettingUint32, offsetof(Settings, h608721679)},
    {"#1552476445", ::Platform::SettingUint32, offsetof(Settings, h1552476445)},
    {"#2355869131", ::Platform::SettingUint32, offsetof(Settings, h2355869131)},
    {"#3624290521", ::Platform::SettingBool, offsetof(Settings, h3624290521)},
    {"#1364069097", ::Platform::SettingBool, offsetof(Settings, h1364069097)},
    {"#2613455003", ::Platform::SettingBool, offsetof(Settings, h2613455003)},
    {"#2160640426", ::Platform::SettingBool, offsetof(Settings, h2160640426)},
    {"#3028994822", ::Platform::SettingUint32, offsetof(Settings, h3028994822)},
    {"#1463768592", ::Platform::SettingUint32, offsetof(Settings, h1463768592)},
    {"#954244333", ::Platform::SettingBool, offsetof(Settings, h954244333)},
    {"#715773477", ::Platform::SettingBool, offsetof(Settings, h715773477)},
    {"#1572193513", ::Platform::SettingBool, offsetof(Settings, h1572193513)},
    {"#4250234692", ::Platform::SettingUint32, offsetof(Settings, h4250234692)},
    {"#3251759486", ::Platform::SettingUint32, offsetof(Settings, h3251759486)},
    {"#2835153978", ::Platform::SettingUint32, offsetof(Settings, h2835153978)},
    {"#2554508743", ::Platform::SettingUint32, offsetof(Settings, h2554508743)},
    {"#2042380720", ::Platform::SettingBool, offsetof(Settings, h2042380720)},
    {"#2330368444", ::Platform::SettingBool, offsetof(Settings, h2330368444)},
    {"#1670732044", ::Platform::SettingBool, offsetof(Settings, h1670732044)},
    {"#4011209522", ::Platform::SettingBool, offsetof(Settings, h4011209522)},
    {"#2170713611", ::Platform::SettingBool, offsetof(Settings, h2170713611)},
    {"#3580876344", ::Platform::SettingBool, offsetof(Settings, h3580876344)},
    {"#2611268564", ::Platform::SettingBool, offsetof(Settings, h2611268564)},
    {"#264312760", ::Platform::SettingBool, offsetof(Settings, h264312760)},
    {"#3435751213", ::Platform::SettingBool, offsetof(Settings, h3435751213)},
    {"#833237955", ::Platform::SettingBool, offsetof(Settings, h833237955)},
    {"#677348793", ::Platform::SettingBool, offsetof(Settings, h677348793)},
    {"#2643144139", ::Platform::SettingBool, offsetof(Settings, h2643144139)},
    {"#1925370123", ::Platform::SettingBool, offsetof(Settings, h1925370123)},
    {"#814916412", ::Platform::SettingBool, offsetof(Settings, h814916412)},
    {"#3182155668", ::Platform::SettingBool, offsetof(Settings, h3182155668)},
};

// Gives the record a complete starting state that depends on no chip and no registry. A field
// without an assignment here defaults to false or 0, so leaving one out is itself a choice of
// default. Several values below are changed later by ApplyChipOverrides or ValidateSettings, so
// what is written here is not always what the driver ends up using. KeepMeaningfulCounts also
// calls this on a scratch record to find its fallback values.
void SetSettingDefaults(Settings* s) {
    // Clears the padding as well as the fields, and has to come first or it would wipe the
    // assignments below. The padding matters because the configuration hash reads the record as
    // raw bytes: the two bytes between h152448562 and h3253866853, for example, would otherwise
    // hold leftovers and give equal settings different hashes.
    std::memset(static_cast<void*>(s), 0, sizeof(*s));
    s->h2912214255 = 7;
    s->h648332656 = true;
    s->h2513564173 = 4;
    s->h3209844386 = true;
    s->h568899790 = 7;
    s->h3286240530 = true;
    s->h522975064 = true;
    s->h2371341558 = true;
    s->h2362017720 = true;
    s->h536295180 = 3;
    s->h562025936 = 511;
    // Governs seven other switches: when this one is off after the registry read, ValidateSettings
    // turns them all off. Five of them default to on just below; h1522517871 and h3501215503 stay
    // false from the clearing above.
    s->h307687750 = true;
    s->h3595964543 = true;
    s->h1980889386 = true;
    s->h3211778437 = true;
    s->h849586198 = true;
    s->h1805524835 = true;
    s->h3294293377 = true;
    s->h2065357817 = 1;
    s->h1839281642 = 7;
    s->h1336428223 = 8192;
    s->h2274962091 = 64;
    s->h622742320 = 64;
    s->h500094222 = 16;
    s->h3454740625 = 64.0f;
    // Any nonzero value here is replaced or capped by ValidateSettings, while 0 is left alone.
    // Since h1604056243 also defaults to true, the default 508 is replaced by the chip's limit,
    // which can be larger: with a limit of 512 the result is 512.
    s->h2896241920 = 508;
    s->h4075672123 = 40;
    s->h1693673697 = 30;
    s->h169905281 = 24;
    s->h2385212232 = 24;
    s->h338431624 = 6;
    // ValidateSettings caps this at 253 while h3279973116 is nonzero, as it is by default, so 128
    // passes unchanged.
    s->h3662550551 = 128;
    s->h1161534418 = true;
    // Holds only on chips that report DeviceFlagExportFormats; ValidateSettings turns it off
    // elsewhere, even if the registry asked for it.
    s->h639180784 = true;
    s->h400732309 = 8192;
    // Selects how h2896241920 is settled: on, it takes the chip's limit outright; off, it keeps
    // its own value up to that limit.
    s->h1604056243 = true;
    s->h2495259643 = 16;
    s->h3826833505 = true;
    s->h3279973116 = 2;
    s->h1209868797 = 0xFFFFFFFF;
    s->h1593704846 = 0xFFFFFFFF;
    s->h1073203284 = 0xFFFFFFFF;
    s->h2447823699 = 1;
    s->h552599054 = true;
    // Well below the ceiling of 255 that ValidateSettings applies.
    s->h3876424429 = 63;
    // Already the largest value ValidateSettings lets through, so the registry can lower this
    // setting but not raise it.
    s->h588781428 = 4;
    s->h25680884 = 127;
    s->h2734740323 = true;
    // Must stay within the 4 to 4096 range in the loader's kCountRanges, because this is the value
    // put back when the registry supplies one outside it.
    s->h3892861530 = 32;
    s->h3574331626 = 2;
    s->h2849727856 = 0x800080;
    s->h3256572933 = true;
    // The two fields declared before this one, h3595245251 and h3074921727, keep the 0 from the
    // clearing. ApplyChipOverrides takes that 0 as the sign to derive them from the chip, so a
    // nonzero default here would switch the derivation off.
    s->h2052449 = 1024;
    s->h608721679 = 1;
    s->h1552476445 = 1;
    s->h2355869131 = 63;
    s->h3624290521 = true;
    s->h1364069097 = true;
    s->h2613455003 = true;
    s->h2160640426 = true;
    s->h1463768592 = 1;
    s->h1572193513 = true;
    // ApplyChipOverrides turns this one off for early revisions, whereas the other switches it
    // touches start at false and are turned on.
    s->h3182155668 = true;
}

// Expects a record that already holds its defaults, chip-dependent ones included, since the reads
// are laid over them. Nothing is checked here: a value that is out of range or unsupported by the
// chip stays in the record until the loader's later steps deal with it.
void ReadSettings(::Platform::Device* device, Settings* settings) {
    // The offsets count bytes, so they must be added to a char pointer; added to a Settings
    // pointer they would step by whole records.
    auto* base = reinterpret_cast<char*>(settings);
    for (const SettingDesc& d : kSettingDescs) {
        // Every key is looked up in the same hardware scope. For the third row the target is base
        // + 4, which is h3253866853.
        device->ReadSettingInternal(d.key, d.type, base + d.offset, SettingScopeHardware, 0);
    }
}

} // namespace Ardo4
