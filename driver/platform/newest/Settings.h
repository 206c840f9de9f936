#pragma once
// The newest generation's own settings, read from the hardware layer's
// registry area (scope 4) by their hashed keys. The names behind the hashes
// are not the driver's to know, so each field carries its key.
#include "core/CoreSettings.h"

#include <cstddef>
#include <cstdint>

namespace Platform {
class Device;
}

namespace Ardo4 {

inline constexpr uint32_t SettingScopeHardware = 4;

// Fields in the order they are read; the hash of the settings covers the
// whole record, so it is zeroed before the defaults go in.
struct Settings {
    bool h4032484395;
    bool h152448562;
    uint32_t h3253866853;
    bool h2803972389;
    uint32_t h2912214255;
    uint32_t h2524848317;
    bool h648332656;
    uint32_t h2513564173;
    bool h3209844386;
    uint32_t h568899790;
    bool h1387491670;
    bool h3286240530;
    bool h522975064;
    bool h2371341558;
    bool h2362017720;
    bool h3793345169;
    uint32_t h536295180;
    uint32_t h562025936;
    uint32_t h2575501128;
    uint32_t h2815557665;
    uint32_t h3026220909;
    bool h307687750;
    bool h3595964543;
    bool h1980889386;
    bool h3211778437;
    bool h1522517871;
    bool h3501215503;
    bool h849586198;
    bool h1805524835;
    uint32_t h3547313499;
    bool h558448268;
    bool h3294293377;
    uint32_t h2065357817;
    uint32_t h1839281642;
    uint32_t h1283469649;
    bool h4156712597;
    uint32_t h1336428223;
    uint32_t h2274962091;
    uint32_t h622742320;
    uint32_t h500094222;
    float h3454740625;
    uint32_t h2896241920;
    uint32_t h3807746724;
    uint32_t h4265805768;
    uint32_t h4075672123;
    uint32_t h1693673697;
    uint32_t h169905281;
    uint32_t h2385212232;
    uint32_t h338431624;
    uint32_t h3662550551;
    bool h1161534418;
    bool h639180784;
    bool h3454725195;
    uint32_t h400732309;
    uint32_t h409766951;
    bool h1604056243;
    bool h1373800440;
    uint32_t h2495259643;
    bool h1346961557;
    bool h3826833505;
    uint32_t h3279973116;
    bool h3367458304;
    uint32_t h1209868797;
    uint32_t h1593704846;
    uint32_t h1073203284;
    uint32_t h2447823699;
    bool h552599054;
    bool h4239968103;
    uint32_t h3564556450;
    uint32_t h3876424429;
    uint32_t h588781428;
    uint32_t h25680884;
    bool h3013509235;
    bool h2950286264;
    bool h464933711;
    bool h1042489726;
    bool h2734740323;
    uint64_t h3629124844;
    uint64_t h830275381;
    uint32_t h3892861530;
    uint32_t h3574331626;
    uint32_t h2849727856;
    bool h3256572933;
    bool h3837697457;
    bool h1253898010;
    uint32_t h3595245251;
    uint32_t h3074921727;
    uint32_t h2052449;
    uint32_t h608721679;
    uint32_t h1552476445;
    uint32_t h2355869131;
    bool h3624290521;
    bool h1364069097;
    bool h2613455003;
    bool h2160640426;
    uint32_t h3028994822;
    uint32_t h1463768592;
    bool h954244333;
    bool h715773477;
    bool h1572193513;
    uint32_t h4250234692;
    uint32_t h3251759486;
    uint32_t h2835153978;
    uint32_t h2554508743;
    bool h2042380720;
    bool h2330368444;
    bool h1670732044;
    bool h4011209522;
    bool h2170713611;
    bool h3580876344;
    bool h2611268564;
    bool h264312760;
    bool h3435751213;
    bool h833237955;
    bool h677348793;
    bool h2643144139;
    bool h1925370123;
    bool h814916412;
    bool h3182155668;
};

struct SettingDesc {
    const char* key;
    ::Platform::SettingType type;
    size_t offset;
};

inline constexpr uint32_t SettingCount = 119;
extern const SettingDesc kSettingDescs[SettingCount];

// Zeroes the record and writes every field's default.
void SetSettingDefaults(Settings* settings);
// One read per field, in record order; absent keys keep what the field holds.
void ReadSettings(::Platform::Device* device, Settings* settings);

} // namespace Ardo4
