/*
 * Answers configuration questions for the rest of the program from the registry, with built-in
 * defaults where a value is missing. Fixed tables describe the switches, numbers, texts and links;
 * an id indexes both its table row and a cache slot, so most public getters are one call into
 * CachedBool(), CachedInt(), CachedDouble(), CachedText() or Link(). Settings that depend on other
 * settings, on installed tools or on other services have methods of their own. One recursive lock
 * guards the caches, which lets methods call each other while holding it. Language, version and
 * driver-path callbacks are run outside that lock, and their setters discard the answers derived
 * from them.
 */
#include "RegistryConfig.h"

#include <QUrl>

#include <windows.h>

#include <QFile>
#include <filesystem>
#include <system_error>

#include "ComponentId.h"
#include "LauncherWindow.h"
#include "RegistryUtils.h"
#include "SystemUtils.h"
#include "TextConvert.h"
#include "UserAccount.h"

namespace Core {

namespace {

const WCHAR kAppKey[] = u"SOFTWARE\\Qvx\\Qk";
const WCHAR kAnalyticsKey[] = u"SOFTWARE\\Qvx\\Qk\\ANALYTICS";
const WCHAR kPerformanceKey[] = u"SOFTWARE\\Qvx\\Qk\\Performance";
const WCHAR kJ5DefaultKey[] = u"SOFTWARE\\Vkq\\J5\\Default";
const WCHAR kKwlKey[] = u"SOFTWARE\\Vkq Technologies\\KWL";
const WCHAR kCpuTuningKey[] = u"SOFTWARE\\Qvx\\KorvexMaster";
// Sizes are in bytes, as the registry readers take them: 520 bytes hold 260 UTF-16 units and 2080
// bytes hold 1040.
constexpr DWORD kTextBytes = 520;
constexpr DWORD kLongTextBytes = 2080;
// Length of the view that MapInContentFrameBuffer() asks for. The mapping has to be at least this
// large, or mapping the view fails.
constexpr SIZE_T kSharedBlockBytes = 33555592;
const WCHAR kSharedBlockName[] = u"70c6e001-f46b-42a1-a379-4ef61aad863a";

// Selects the family of registry readers: User goes through the general read functions, Machine
// through the ones with the Machine suffix.
enum class Scope { User, Machine };

// Switches read as "true"/"false"; flags are true unless they read "true";
// the DWORD forms give true for a non-zero value or for exactly 1.
enum class BoolRule { Text, Flag, DwordNonZero, DwordIsOne };

// The value of each id is its position in kBools and in bools_, so a new switch has to be inserted
// at the same place here and in the table, ahead of kBoolCount.
enum BoolId {
    kHRQ,
    kPartners,
    kSkins,
    kWebContent,
    kAlwaysOnTop,
    kSystemTray,
    kShowSystemTray,
    kShowSocials,
    kTrimMemory,
    kCenterLogoIcon,
    kHideNewsFeed,
    kKWL,
    kColorDepthNA,
    kPixelFormatNA,
    kHDMIDowngradeNA,
    kLumivastNA,
    kHistogramNA,
    kAudioDriverVersionHide,
    kAdaptrixHide,
    kBrovelVersionsHide,
    kVirtualResolutionHide,
    kVulkanVersionsHide,
    kLargePageUISupport,
    kPageMigrationUISupport,
    kCollectGIData,
    kUAEnabled,
    kReportAnalytics,
    kJ5Feature,
    kBoolCount
};

// One row says where a switch is stored and how its raw value becomes a bool. CachedBool() is the
// reader of these rows; WriteSwitch() takes just the value name from them.
struct BoolSpec {
    const WCHAR* key;
    const WCHAR* name;
    Scope scope;
    // Handed unchanged to the registry readers.
    bool branding;
    BoolRule rule;
    // The answer when the value can't be read. Under BoolRule::Text it also stands when the text
    // is neither "true" nor "false", so "1" leaves the default in force.
    bool fallback;
};

// Rows are in BoolId order. Too many rows fail to compile, but a missing one leaves a row with
// null key and name at the end and shifts the meaning of the ids after the gap. The _NA and _hide
// rows use BoolRule::Flag, so a stored "true" makes the matching Is...Available() or Is...Shown()
// return false.
const BoolSpec kBools[kBoolCount] = {
    {kAppKey, u"AllowHRQ", Scope::User, true, BoolRule::Text, true},
    {kAppKey, u"AllowPartners", Scope::Machine, true, BoolRule::Text, false},
    {kAppKey, u"AllowSkins", Scope::User, true, BoolRule::Text, true},
    {kAppKey, u"AllowWebContent", Scope::User, false, BoolRule::Text, true},
    {kAppKey, u"LauncherAlwaysOnTop", Scope::User, false, BoolRule::Text, false},
    {kAppKey, u"SystemTray", Scope::User, true, BoolRule::Text, true},
    {kAppKey, u"ShowSystemTray", Scope::Machine, false, BoolRule::Text, true},
    {kAppKey, u"ShowSocials", Scope::Machine, true, BoolRule::Text, true},
    {kAppKey, u"TrimMemory", Scope::User, false, BoolRule::Text, true},
    {kAppKey, u"CenterLogoIcon", Scope::Machine, true, BoolRule::Text, false},
    {kAppKey, u"Qk_Hide_NewsFeed", Scope::Machine, false, BoolRule::Text, false},
    {kAppKey, u"AllowKWL", Scope::Machine, true, BoolRule::Text, false},
    {kAppKey, u"ColorDepth_NA", Scope::User, false, BoolRule::Flag, true},
    {kAppKey, u"PixelFormat_NA", Scope::User, false, BoolRule::Flag, true},
    {kAppKey, u"HDMIDowngrade_NA", Scope::User, false, BoolRule::Flag, true},
    {kAppKey, u"Lumivast_NA", Scope::User, false, BoolRule::Flag, true},
    {kAppKey, u"Histogram_NA", Scope::User, false, BoolRule::Flag, true},
    {kAppKey, u"AudioDriverVersion_hide", Scope::User, false, BoolRule::Flag, true},
    {kAppKey, u"Adaptrix_hide", Scope::User, false, BoolRule::Flag, true},
    {kAppKey, u"BrovelVersions_hide", Scope::Machine, true, BoolRule::Flag, true},
    {kAppKey, u"VirtualResolution_hide", Scope::User, false, BoolRule::Flag, true},
    {kAppKey, u"VulkanVersions_hide", Scope::User, false, BoolRule::Flag, true},
    {kAppKey, u"LargePageUISupport", Scope::User, false, BoolRule::DwordNonZero, true},
    {kAppKey, u"PageMigrationUISupport", Scope::User, false, BoolRule::DwordNonZero, true},
    {kAppKey, u"CollectGIData", Scope::User, true, BoolRule::DwordNonZero, false},
    {kAppKey, u"UA_Enabled", Scope::User, false, BoolRule::DwordIsOne, false},
    {kAnalyticsKey, u"ReportAnalytics", Scope::User, true, BoolRule::DwordIsOne, true},
    {kJ5DefaultKey, u"EnableJ5Feature", Scope::User, false, BoolRule::DwordIsOne, true},
};

// Plain DWORDs; DWORDs whose stored 0 also gives the default; decimal texts
// read whole (any other character fails) or by their leading number.
enum class NumberRule { Dword, DwordZeroIsDefault, WholeText, LeadingInt, LeadingFloat };

// Positions in kNumbers and numbers_; the order has to match the table.
enum NumberId {
    kDxCacheDelay,
    kDxCacheFolderSize,
    kMemorySizeThreshold,
    kClockvanePolling,
    kGraceCountLimit,
    kNewsFeedNavigation,
    kNewsFeedPolling,
    kSoftwareUpdateDays,
    kVideoProbeInterval,
    kAnalyticsDelay,
    kNumberCount
};

// One row per numeric setting. The fallback is a double so that whole and fractional settings
// share one table and one cache; every 32-bit integer is exact in a double.
struct NumberSpec {
    const WCHAR* key;
    const WCHAR* name;
    Scope scope;
    NumberRule rule;
    double fallback;
    // Read again on every call until a read succeeds.
    bool onceRead;
};

// The value names are matched as stored in the registry, so their spelling, such as
// MemorySizeTreshold, is part of the lookup. Changing one here would make existing settings fall
// back to the default.
const NumberSpec kNumbers[kNumberCount] = {
    {kAppKey, u"DxCacheDelay", Scope::User, NumberRule::Dword, 24, false},
    {kAppKey, u"DxCacheFolderSize", Scope::User, NumberRule::Dword, 1024, false},
    {kAppKey, u"MemorySizeTreshold", Scope::User, NumberRule::Dword, 0, false},
    {kAppKey, u"Clockvane_Polling_Interval", Scope::User, NumberRule::DwordZeroIsDefault, 3, false},
    {kPerformanceKey, u"GraceCountLimit", Scope::User, NumberRule::Dword, 6, false},
    {kAppKey, u"Qk_Newsfeed_Navigation", Scope::User, NumberRule::WholeText, 6, false},
    {kAppKey, u"Qk_NewsFeed_Polling_Interval_In_Minutes", Scope::Machine, NumberRule::LeadingInt, -1, true},
    {kAppKey, u"SoftwareUpdateDays", Scope::User, NumberRule::LeadingFloat, 0.0, true},
    {kAppKey, u"Qk_VideoProbe_Interval", Scope::User, NumberRule::LeadingFloat, 0.0, true},
    {kAnalyticsKey, u"Delay", Scope::User, NumberRule::LeadingFloat, 0.0, true},
};

// Positions in kTexts and texts_; the order has to match the table.
enum TextId {
    kCompanyName,
    kBrandingInstallDir,
    kOEMLogo,
    kOEMLogoUrl,
    kUAWebTarget,
    kAdsJsonFilePath,
    kAdsServer,
    kUserExperienceUrl,
    kAnalyticsServer,
    kTextCount
};

// One row per text setting. The bytes field bounds the read buffer, and cached decides whether
// CachedText() keeps the result or reads the registry on each call, as it does for UA_WebTarget.
struct TextSpec {
    const WCHAR* key;
    const WCHAR* name;
    Scope scope;
    bool branding;
    DWORD bytes;
    const char16_t* fallback;
    bool cached;
};

// Cached texts are kept once non-empty; an empty result is determined again.
const TextSpec kTexts[kTextCount] = {
    {kAppKey, u"CompanyName", Scope::Machine, true, kTextBytes, u"Qvx", true},
    {kAppKey, u"QkBrandingInstallDir", Scope::Machine, false, kTextBytes, u"", true},
    {kAppKey, u"OEMLogo", Scope::Machine, false, kTextBytes, u"", true},
    {kAppKey, u"OEMLogoUrl", Scope::Machine, false, kTextBytes, u"", true},
    {kAppKey, u"UA_WebTarget", Scope::User, false, kLongTextBytes, u"", false},
    {kAppKey, u"AdsJsonFilePath", Scope::Machine, true, kLongTextBytes, u"zvvads", true},
    {kAppKey, u"AdsServer", Scope::Machine, true, kLongTextBytes, u"download.qvx.com", true},
    {kAnalyticsKey, u"QUEPUrl", Scope::Machine, true, kLongTextBytes,
     u"https://www.qvx.com/en/corporate/user-experience-program", true},
    // The web-analytics service's host, "host" or "host:port".
    {kAppKey, u"AnalyticsServer", Scope::Machine, true, kLongTextBytes, u"analytics.qvx.com", true},
};

// Positions in kLinks and links_; the order has to match the table. The registry name can differ
// from the id, as BrakmoorUrl does for kGamingCommunityUrl.
enum LinkId {
    kFaceBookUrl,
    kTwitterUrl,
    kInstagramUrl,
    kPinterestUrl,
    kGoogleUrl,
    kYoutubeUrl,
    kYoukuUrl,
    kSinaWeiboUrl,
    kWeChatUrl,
    kGamingCommunityUrl,
    kLogoUrl,
    kStaticBannerUrl,
    kResourceCenterUrl,
    kProblemReportUrl,
    kSupportUrl,
    kLinkCount
};

// One row per web link, with a default for consumer systems and one for product type 2. Key, scope
// and branding are the same for all links and are therefore set in Link() instead of here.
struct LinkSpec {
    const WCHAR* name;
    DWORD bytes;
    const char16_t* consumer;
    // Null: the same as the consumer link; empty: no link on workstations.
    const char16_t* workstation;
};

const LinkSpec kLinks[kLinkCount] = {
    {u"FaceBookUrl", kLongTextBytes, u"https://www.facebook.com/QvxGaming", nullptr},
    {u"TwitterUrl", kLongTextBytes, u"https://twitter.com/QvxGaming", nullptr},
    {u"InstagramUrl", kLongTextBytes, u"https://www.instagram.com/qvxgaming", nullptr},
    {u"PinterestUrl", kLongTextBytes, u"https://www.pinterest.com/qvxgaming", u"https://www.pinterest.com/qvxpro"},
    {u"GoogleUrl", kLongTextBytes, u"https://plus.google.com/+QvxGaming", u"https://plus.google.com/+QvxPro"},
    {u"YoutubeUrl", kLongTextBytes, u"https://qvx.link/youtube",
     u"https://www.youtube.com/playlist?list=QvxProfessionalGraphics"},
    {u"YoukuUrl", kLongTextBytes, u"https://i.youku.com/qvxgaming", nullptr},
    {u"SinaWeiboUrl", kLongTextBytes, u"https://weibo.com/qvxgaming", nullptr},
    {u"WeChatUrl", kLongTextBytes, u"https://www.qvx.com/images/wechat-qr.png", nullptr},
    {u"BrakmoorUrl", kLongTextBytes, u"https://community.qvx.com/gaming", nullptr},
    {u"LogoUrl", kLongTextBytes, u"https://www.qvx.com", u"https://www.qvx.com/en/products/professional-graphics"},
    {u"StaticBannerUrl", kTextBytes, u"https://www.qvx.com/en/technologies/valtor",
     u"https://www.qvx.com/en/technologies/professional-graphics"},
    {u"ResourceCenterUrl", kLongTextBytes, u"https://www.qvx.com/en/valtor/social",
     u"https://www.qvx.com/en/valtor/social-professional"},
    {u"ProblemReportUrl", kLongTextBytes, u"https://www.qvx.com/en/support/problem-report", u""},
    {u"SupportUrl", kLongTextBytes, u"https://www.qvx.com/en/support", nullptr},
};

// The word is read as Latin-1, so it should be plain ASCII. The whole text has to match: "TRUE"
// equals "true", but "true " with a trailing blank does not.
bool EqualsNoCase(const std::u16string& text, const char* word) {
    return QString::fromStdU16String(text).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// A non-empty text of the value, in the scope's search order.
bool ReadText(const WCHAR* key, const WCHAR* name, Scope scope, bool branding, DWORD bytes, std::u16string* out) {
    // The string keeps its own terminator behind the last unit, so even a value that fills the
    // whole buffer ends properly when it is taken through c_str().
    std::u16string buffer(bytes / sizeof(WCHAR), u'\0');
    bool ok = scope == Scope::User ? Utilities::ReadRegistryString(key, name, buffer.data(), bytes, branding)
                                   : Utilities::ReadRegistryStringMachine(key, name, buffer.data(), bytes, branding);
    // An empty value counts as missing, and out is left untouched on failure. CachedText() relies
    // on this: it puts the default in the output string before the call and keeps it if nothing is
    // read.
    if (!ok || buffer[0] == 0) return false;
    *out = buffer.c_str();
    return true;
}

// Unlike ReadText(), which rejects an empty text, a stored 0 is a successful read here; callers
// that want 0 to mean "not set" test for it themselves.
bool ReadDword(const WCHAR* key, const WCHAR* name, Scope scope, bool branding, DWORD* out) {
    return scope == Scope::User ? Utilities::ReadRegistryDword(key, name, out, branding)
                                : Utilities::ReadRegistryDwordMachine(key, name, out, sizeof(DWORD), branding);
}

bool KeyExists(const WCHAR* key) { return Utilities::RegistryKeyExists(HKEY_LOCAL_MACHINE, key); }

// The first machine key of the list that holds a non-empty text.
QString FirstMachineText(std::initializer_list<const WCHAR*> keys, const WCHAR* name, DWORD bytes = kTextBytes) {
    // The order of the list is the priority: the first key with a text wins and the later ones are
    // not read. If none has one, the result is a null string.
    std::u16string text;
    for (const WCHAR* key : keys)
        if (ReadText(key, name, Scope::Machine, false, bytes, &text)) return QString::fromStdU16String(text);
    return QString();
}

// The runtime library's leading-number conversions: leading blanks and a
// sign allowed, trailing characters ignored, no digits gives 0.
double LeadingNumber(const std::u16string& text, bool integral) {
    // The integral form stops at the decimal point: "7.9 days" gives 7 when integral is true and
    // 7.9 otherwise.
    std::string narrow = Utilities::Utf16ToUtf8(text);
    return integral ? static_cast<double>(std::atoi(narrow.c_str())) : std::atof(narrow.c_str());
}

// "23.20.5" gives 2320: the first part and at most two characters of the
// second. False when there is no second part.
bool MajorMinor(const std::u16string& version, std::u16string* out) {
    // The parts are joined as text, not added as numbers. "23.20.5" splits into "23" and "20.5",
    // the second of which is cut to "20"; "23.2" gives "232". A third part and anything after it
    // has no influence on the result.
    size_t dot = version.find(u'.');
    if (dot == std::u16string::npos) return false;
    std::u16string rest = version.substr(dot + 1);
    size_t dot2 = rest.find(u'.');
    std::u16string second = dot2 == std::u16string::npos ? rest : rest.substr(0, dot2);
    *out = version.substr(0, dot) + second.substr(0, 2);
    return true;
}

// The GPU facts of the system services decide the ASIC kind of each GPU;
// until that service is built no GPU is known here and only the machine
// overrides decide the product type.
std::vector<int> GpuAsicKinds() { return {}; }

} // namespace

// The caches are sized from the enum counts, so any id of the matching enum is a valid index
// without a range check.
RegistryConfig::RegistryConfig()
    : lock_(std::make_unique<RecursiveLock>()), bools_(kBoolCount), numbers_(kNumberCount), texts_(kTextCount),
      links_(kLinkCount) {
    // The lock needs this second step before its first use; every method below that takes it
    // relies on that.
    lock_->Initialize();
}

// Closes the lock, so no other thread may still be inside a method of this object at this point.
RegistryConfig::~RegistryConfig() { lock_->Close(); }

// Returns a switch by its BoolId, reading the registry on the first call and the cache afterwards.
// The default is cached too, so a value added to the registry later goes unnoticed until something
// clears the read mark, as RestoreDefaults() does for its three switches.
bool RegistryConfig::CachedBool(int id) {
    ScopedLock guard(lock_.get());
    Cached& c = bools_[id];
    if (c.read) return c.value != 0;
    const BoolSpec& s = kBools[id];
    bool result = s.fallback;
    // For this switch the default isn't the one in the table but whether the KWL key exists. A
    // stored "true" or "false" still overrides it below.
    if (id == kKWL) result = KeyExists(kKwlKey);
    if (s.rule == BoolRule::Text || s.rule == BoolRule::Flag) {
        std::u16string text;
        if (ReadText(s.key, s.name, s.scope, s.branding, kTextBytes, &text)) {
            // Under Flag any text other than "true" gives true; under Text only the two words
            // change the default.
            if (s.rule == BoolRule::Flag)
                result = !EqualsNoCase(text, "true");
            else if (EqualsNoCase(text, "true"))
                result = true;
            else if (EqualsNoCase(text, "false"))
                result = false;
        }
    } else {
        // With a stored 2, DwordNonZero gives true and DwordIsOne gives false. A value that can't
        // be read keeps the default under both rules.
        DWORD v = 0;
        if (ReadDword(s.key, s.name, s.scope, s.branding, &v))
            result = s.rule == BoolRule::DwordIsOne ? v == 1 : v != 0;
    }
    c.read = true;
    c.value = result;
    return result;
}

// The conversion drops any fraction toward zero. The integer getters use Dword, whole-text or
// LeadingInt rows, so they have no fraction to lose.
int RegistryConfig::CachedInt(int id) { return static_cast<int>(CachedDouble(id)); }

// Returns a number by its NumberId. The variable found records that the registry held a value,
// even one that is then turned down in favour of the default, because that decides whether a
// onceRead row may be cached.
double RegistryConfig::CachedDouble(int id) {
    ScopedLock guard(lock_.get());
    Cached& c = numbers_[id];
    if (c.read) return c.value;
    const NumberSpec& s = kNumbers[id];
    double result = s.fallback;
    bool found = false;
    if (s.rule == NumberRule::Dword || s.rule == NumberRule::DwordZeroIsDefault) {
        DWORD v = 0;
        if (ReadDword(s.key, s.name, s.scope, false, &v)) {
            found = true;
            // The DWORD is taken as signed, so 0xFFFFFFFF gives -1. For Clockvane_Polling_Interval
            // a stored 0 leaves the default 3 in place, while for DxCacheDelay a stored 0 is the
            // result.
            if (!(s.rule == NumberRule::DwordZeroIsDefault && v == 0)) result = static_cast<int32_t>(v);
        }
    } else {
        std::u16string text;
        if (ReadText(s.key, s.name, s.scope, false, kTextBytes, &text)) {
            found = true;
            if (s.rule == NumberRule::WholeText) {
                bool ok = false;
                int v = QString::fromStdU16String(text).toInt(&ok, 10);
                // The text has to be a decimal integer as a whole: "8" gives 8, while "8x" keeps
                // the default. -1 is turned down as well and also keeps the default.
                if (ok && v != -1) result = v;
            } else {
                result = LeadingNumber(text, s.rule == NumberRule::LeadingInt);
            }
        }
    }
    // A onceRead row that wasn't found returns its default without caching it, so a value written
    // later is picked up by the next call. Other rows settle on the default at once.
    if (found || !s.onceRead) {
        c.read = true;
        c.value = result;
    }
    return result;
}

// Returns a text by its TextId. The cache has no separate read mark: an empty entry means "look
// again", so a setting with an empty default is read on each call until the registry holds
// something.
QString RegistryConfig::CachedText(int id) {
    ScopedLock guard(lock_.get());
    if (!texts_[id].isEmpty()) return texts_[id];
    const TextSpec& s = kTexts[id];
    std::u16string text = s.fallback;
    ReadText(s.key, s.name, s.scope, s.branding, s.bytes, &text);
    QString result = QString::fromStdU16String(text);
    if (s.cached) texts_[id] = result;
    return result;
}

// Chooses a link in two steps: the default for the product type, then the registry text if there
// is one. A null result means that there is no link to show.
QString RegistryConfig::Link(int id) {
    ScopedLock guard(lock_.get());
    // A null entry marks a link that isn't cached, so a hidden or absent link is worked out again
    // on each call.
    if (!links_[id].isNull()) return links_[id];
    const LinkSpec& s = kLinks[id];
    const char16_t* fallback = s.consumer;
    // For product type 2 the workstation text replaces the consumer one, and an empty workstation
    // text becomes a null link. ProblemReportUrl is such a case: type 2 gets no link unless the
    // registry supplies one.
    if (s.workstation && GetProductType() == 2) fallback = s.workstation;
    QString result = fallback[0] ? QString::fromStdU16String(fallback) : QString();
    std::u16string text;
    // A registry text beats both defaults, and the word "hide" in any letter case removes the
    // link.
    if (ReadText(kAppKey, s.name, Scope::Machine, true, s.bytes, &text))
        result = EqualsNoCase(text, "hide") ? QString() : QString::fromStdU16String(text);
    links_[id] = result;
    return result;
}

bool RegistryConfig::IsHRQAllowed() { return CachedBool(kHRQ); }
bool RegistryConfig::IsPartnersAllowed() { return CachedBool(kPartners); }
bool RegistryConfig::IsSkinsAllowed() { return CachedBool(kSkins); }
bool RegistryConfig::IsWebContentAllowed() { return CachedBool(kWebContent); }
bool RegistryConfig::IsLauncherAlwaysOnTop() { return CachedBool(kAlwaysOnTop); }
bool RegistryConfig::IsShowSystemTray() { return CachedBool(kShowSystemTray); }
bool RegistryConfig::IsShowSocials() { return CachedBool(kShowSocials); }
bool RegistryConfig::IsTrimMemory() { return CachedBool(kTrimMemory); }
bool RegistryConfig::IsCenterLogoIcon() { return CachedBool(kCenterLogoIcon); }
bool RegistryConfig::IsNewsFeedHidden() { return CachedBool(kHideNewsFeed); }
bool RegistryConfig::IsKWLAllowed() { return CachedBool(kKWL); }
bool RegistryConfig::IsColorDepthAvailable() { return CachedBool(kColorDepthNA); }
bool RegistryConfig::IsPixelFormatAvailable() { return CachedBool(kPixelFormatNA); }
bool RegistryConfig::IsHDMIDowngradeAvailable() { return CachedBool(kHDMIDowngradeNA); }
bool RegistryConfig::IsLumivastAvailable() { return CachedBool(kLumivastNA); }
bool RegistryConfig::IsHistogramAvailable() { return CachedBool(kHistogramNA); }
bool RegistryConfig::IsAudioDriverVersionShown() { return CachedBool(kAudioDriverVersionHide); }
bool RegistryConfig::IsAdaptrixShown() { return CachedBool(kAdaptrixHide); }
bool RegistryConfig::IsBrovelVersionsShown() { return CachedBool(kBrovelVersionsHide); }
bool RegistryConfig::IsVirtualResolutionShown() { return CachedBool(kVirtualResolutionHide); }
bool RegistryConfig::IsVulkanVersionsShown() { return CachedBool(kVulkanVersionsHide); }
bool RegistryConfig::GetLargePageUISupport() { return CachedBool(kLargePageUISupport); }
bool RegistryConfig::GetPageMigrationUISupport() { return CachedBool(kPageMigrationUISupport); }
bool RegistryConfig::IsReportAnalyticsEnabled() { return CachedBool(kReportAnalytics); }
bool RegistryConfig::IsFeatureEnabledInDefaults() { return CachedBool(kJ5Feature); }

// The tray is on when both the user's SystemTray switch and the machine's ShowSystemTray switch
// are. The combined answer has its own cache, systemTray_, which has to be cleared together with
// the entry in bools_ for a new read to take effect.
bool RegistryConfig::IsSystemTrayEnabled() {
    ScopedLock guard(lock_.get());
    if (!systemTray_.read) {
        bool on = CachedBool(kSystemTray) && IsShowSystemTray();
        systemTray_.read = true;
        systemTray_.value = on;
    }
    return systemTray_.value != 0;
}

bool RegistryConfig::GetCollectGIData() {
    ScopedLock guard(lock_.get());
    Cached& c = bools_[kCollectGIData];
    // CachedBool() marks this same entry as read and stores the bare switch in it, so the combined
    // answer has to be written after that call. Reading kCollectGIData through CachedBool() from
    // elsewhere first would leave the bare switch as the final answer.
    if (!c.read) {
        // The stored switch alone is not enough: the analytics service must agree.
        bool on = CachedBool(kCollectGIData) && IsDCSEnabled(false);
        c.value = on;
    }
    return c.value != 0;
}

bool RegistryConfig::GetUAEnabled() {
    ScopedLock guard(lock_.get());
    // Product type 2 turns this off whatever the registry says, and the stored switch isn't read
    // in that case.
    if (GetProductType() == 2) return false;
    return CachedBool(kUAEnabled);
}

// The return value says whether the setting exists; its state goes to on, which may be null and is
// left untouched when the setting is missing. A stored "1" therefore returns true with *on false,
// since only "true" in any letter case counts as on.
bool RegistryConfig::IsBenchmarkMode(bool* on) {
    ScopedLock guard(lock_.get());
    if (!benchmark_.read) {
        std::u16string text;
        if (ReadText(kAppKey, u"Benchmark", Scope::User, false, kTextBytes, &text)) {
            benchmark_.read = true;
            benchmark_.value = QString::fromStdU16String(text).toUpper() == QLatin1String("TRUE");
        }
    }
    if (benchmark_.read && on) *on = benchmark_.value != 0;
    return benchmark_.read;
}

// Same contract as IsBenchmarkMode(): the result tells whether the value exists, not whether
// debugging is on. A missing value is looked up again on the next call.
bool RegistryConfig::IsDebug(bool* on) {
    ScopedLock guard(lock_.get());
    if (!debug_.read) {
        std::u16string text;
        if (ReadText(kAppKey, u"IsDebug", Scope::User, false, kTextBytes, &text)) {
            debug_.read = true;
            debug_.value = QString::fromStdU16String(text).toUpper() == QLatin1String("TRUE");
        }
    }
    if (debug_.read && on) *on = debug_.value != 0;
    return debug_.read;
}

bool RegistryConfig::IsComponentAvailable(int componentId) {
    // These two ids are bounds of the component list, not components, and count as available
    // without a registry read.
    if (componentId == component_id_unknown || componentId == component_id_count) return true;
    ScopedLock guard(lock_.get());
    auto it = componentAvailable_.find(componentId);
    if (it != componentAvailable_.end()) return it->second;
    bool available = true;
    const char* component = ComponentName(componentId);
    if (component && *component) {
        // The value name is the component's name with _NA added, the name being cut to 259 units
        // first. A stored "true" makes the component unavailable; a missing value, another text or
        // a component without a name leaves it available.
        std::u16string name = Utilities::Utf8ToUtf16(component).substr(0, 259) + u"_NA";
        std::u16string text;
        if (ReadText(kAppKey, name.c_str(), Scope::User, true, kTextBytes, &text))
            available = !EqualsNoCase(text, "true");
    }
    componentAvailable_[componentId] = available;
    return available;
}

// Reads the registry on each call, so a change to the _hide value shows at once, unlike the cached
// answers of IsComponentAvailable().
bool RegistryConfig::IsItemShown(const std::string& name) {
    ScopedLock guard(lock_.get());
    std::u16string value = Utilities::Utf8ToUtf16(name.substr(0, 259)) + u"_hide";
    std::u16string text;
    return !(ReadText(kAppKey, value.c_str(), Scope::User, true, kTextBytes, &text) && EqualsNoCase(text, "true"));
}

bool RegistryConfig::IsPerformanceItemAvailable(const std::string& name) {
    ScopedLock guard(lock_.get());
    auto it = performanceItems_.find(name);
    if (it != performanceItems_.end()) return it->second;
    std::u16string value = Utilities::Utf8ToUtf16(name) + u"_NA";
    DWORD v = 0;
    // These values are DWORDs, unlike the text switches for components: exactly 1 makes the item
    // unavailable, while 0, 2 or a missing value leave it available. The answer is then kept under
    // the item's name.
    bool available = !(Utilities::ReadRegistryDword(kPerformanceKey, value.c_str(), &v, false) && v == 1);
    performanceItems_[name] = available;
    return available;
}

bool RegistryConfig::IsMobileCompanionAvailable() {
    ScopedLock guard(lock_.get());
    // Both components have to be available, and product type 2 rules the companion out before
    // either is looked up.
    return GetProductType() != 2 && IsComponentAvailable(mobile_ui_component) &&
           IsComponentAvailable(mobile_runtime_component);
}

int RegistryConfig::GetDxCacheDelay() { return CachedInt(kDxCacheDelay); }
int RegistryConfig::GetDxCacheFolderSize() { return CachedInt(kDxCacheFolderSize); }
int RegistryConfig::GetMemorySizeThreshold() { return CachedInt(kMemorySizeThreshold); }
int RegistryConfig::GetClockvanePollingInterval() { return CachedInt(kClockvanePolling); }
int RegistryConfig::GetGraceCountLimit() { return CachedInt(kGraceCountLimit); }
int RegistryConfig::GetNewsFeedNavigation() { return CachedInt(kNewsFeedNavigation); }
int RegistryConfig::GetNewsFeedPollingInterval() { return CachedInt(kNewsFeedPolling); }
double RegistryConfig::GetSoftwareUpdateDays() { return CachedDouble(kSoftwareUpdateDays); }
double RegistryConfig::GetVideoProbeInterval() { return CachedDouble(kVideoProbeInterval); }
double RegistryConfig::GetAnalyticsDelay() { return CachedDouble(kAnalyticsDelay); }

// Shared reader for settings that have no default: the result is false until the value exists, and
// the value is kept from the first successful read. The output may be null and is written only on
// success. The caller passes the cache field that belongs to the name.
bool RegistryConfig::OnceReadDword(const char16_t* name, Cached* cache, int* out) {
    ScopedLock guard(lock_.get());
    if (!cache->read) {
        DWORD v = 0;
        if (Utilities::ReadRegistryDword(kAppKey, name, &v, false)) {
            cache->read = true;
            cache->value = static_cast<int32_t>(v);
        }
    }
    if (cache->read && out) *out = static_cast<int>(cache->value);
    return cache->read;
}

bool RegistryConfig::GetPreloadDelay(int* seconds) { return OnceReadDword(u"PreloadDelay", &preloadDelay_, seconds); }
bool RegistryConfig::GetUnloadDelay(int* seconds) { return OnceReadDword(u"UnloadDelay", &unloadDelay_, seconds); }

bool RegistryConfig::GetLazeStart() {
    int v = 0;
    // A missing value and a stored 0 both give false here, so callers can't tell them apart.
    return OnceReadDword(u"LazeStart", &lazeStart_, &v) && v != 0;
}

// Works out the product type from its arguments alone, without registry or lock. Type 0 means that
// neither a GPU nor an override settled it.
int RegistryConfig::ProductTypeFor(const std::vector<int>& asicKinds, const unsigned* overrideIsWS,
                                   const unsigned* overrideProductType) {
    int type = 0;
    for (int kind : asicKinds) {
        // Kinds 2, 3 and 4 give type 2 and end the search, so one such GPU decides for the whole
        // machine. Otherwise the last GPU counts: kinds 6 then 1 give type 1, kinds 1 then 6 give
        // type 4.
        type = (kind == 2 || kind == 3 || kind == 4) ? 2 : kind == 6 ? 4 : 1;
        if (type == 2) break;
    }
    // When present, this override replaces what the GPUs gave: 1 forces type 2 and any other value
    // forces type 1, even if a GPU had given 2 or 4.
    if (overrideIsWS) type = *overrideIsWS == 1 ? 2 : 1;
    // The second override applies unless the type is 2 by now, and 0 counts as not set. With
    // OverrideIsWS 0 and OverrideProductType 3 the result is 3; with OverrideIsWS 1 it stays 2.
    if (type != 2 && overrideProductType && *overrideProductType != 0) type = static_cast<int>(*overrideProductType);
    return type;
}

int RegistryConfig::GetProductType() {
    ScopedLock guard(lock_.get());
    // 0 stands for "not settled", so the overrides are read again on each call until one gives a
    // type.
    if (productType_ != 0) return productType_;
    DWORD isWS = 0, productType = 0;
    bool haveIsWS = Utilities::ReadRegistryDwordMachine(kAppKey, u"OverrideIsWS", &isWS, sizeof isWS, false);
    bool haveType =
        Utilities::ReadRegistryDwordMachine(kAppKey, u"OverrideProductType", &productType, sizeof productType, false);
    // The pointers passed on are null for values that couldn't be read, which keeps a missing
    // override apart from a stored 0. For OverrideIsWS that matters: a stored 0 forces type 1, a
    // missing value changes nothing.
    unsigned ws = isWS, type = productType;
    productType_ = ProductTypeFor(GpuAsicKinds(), haveIsWS ? &ws : nullptr, haveType ? &type : nullptr);
    return productType_;
}

QString RegistryConfig::GetProductTypeName() {
    ScopedLock guard(lock_.get());
    if (productTypeName_.isEmpty()) {
        int type = GetProductType();
        // Types other than 2 and 3, including an unsettled 0, share the last name.
        productTypeName_ = type == 2   ? QStringLiteral("Workstation")
                           : type == 3 ? QStringLiteral("Commercial")
                                       : QStringLiteral("Valtor");
    }
    return productTypeName_;
}

QString RegistryConfig::GetCompanyName() { return CachedText(kCompanyName); }
QString RegistryConfig::GetBrandingInstallDir() { return CachedText(kBrandingInstallDir); }
QString RegistryConfig::GetOEMLogo() { return CachedText(kOEMLogo); }
QString RegistryConfig::GetOEMLogoUrl() { return CachedText(kOEMLogoUrl); }
QString RegistryConfig::GetUAWebTarget() { return CachedText(kUAWebTarget); }
QString RegistryConfig::GetAdsJsonFilePath() { return CachedText(kAdsJsonFilePath); }
QString RegistryConfig::GetAdsServer() { return CachedText(kAdsServer); }
QString RegistryConfig::GetUserExperienceUrl() { return CachedText(kUserExperienceUrl); }
QString RegistryConfig::GetAnalyticsServer() { return CachedText(kAnalyticsServer); }

QString RegistryConfig::GetFaceBookUrl() { return Link(kFaceBookUrl); }
QString RegistryConfig::GetTwitterUrl() { return Link(kTwitterUrl); }
QString RegistryConfig::GetInstagramUrl() { return Link(kInstagramUrl); }
QString RegistryConfig::GetPinterestUrl() { return Link(kPinterestUrl); }
QString RegistryConfig::GetGoogleUrl() { return Link(kGoogleUrl); }
QString RegistryConfig::GetYoutubeUrl() { return Link(kYoutubeUrl); }
QString RegistryConfig::GetYoukuUrl() { return Link(kYoukuUrl); }
QString RegistryConfig::GetSinaWeiboUrl() { return Link(kSinaWeiboUrl); }
QString RegistryConfig::GetWeChatUrl() { return Link(kWeChatUrl); }
QString RegistryConfig::GetGamingCommunityUrl() { return Link(kGamingCommunityUrl); }
QString RegistryConfig::GetLogoUrl() { return Link(kLogoUrl); }
QString RegistryConfig::GetStaticBannerUrl() { return Link(kStaticBannerUrl); }
QString RegistryConfig::GetResourceCenterUrl() { return Link(kResourceCenterUrl); }
QString RegistryConfig::GetProblemReportUrl() { return Link(kProblemReportUrl); }
QString RegistryConfig::GetSupportUrl() { return Link(kSupportUrl); }

QString RegistryConfig::GetUserDataDir() {
    ScopedLock guard(lock_.get());
    if (!userDataDir_.isEmpty()) return userDataDir_;
    PWSTR folder = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)) && folder) {
        // Host path separators: the folder is used by this process's own file
        // calls, as the log files are.
        std::filesystem::path dir = std::filesystem::path(Utilities::Utf16ToUtf8(folder)) / "Qvx" / "Qk";
        std::error_code error;
        // The result isn't checked because the call also reports an error when the folder already
        // exists. The directory test below decides whether the path is usable.
        SHCreateDirectoryExW(nullptr, Utilities::Utf8ToUtf16(dir.string()).c_str(), nullptr);
        if (std::filesystem::is_directory(dir, error)) {
            // Replaces the permissions of both folder levels with full access for the owner. A
            // failure here is ignored and the path is still returned.
            std::filesystem::permissions(dir.parent_path(), std::filesystem::perms::owner_all, error);
            std::filesystem::permissions(dir, std::filesystem::perms::owner_all, error);
            userDataDir_ = QString::fromStdString(dir.string());
        }
    }
    // The shell requires the buffer to be freed whether or not the call succeeded, and freeing
    // null does nothing. If no folder could be had, the result is empty and the next call tries
    // again.
    CoTaskMemFree(folder);
    return userDataDir_;
}

QString RegistryConfig::GetApplicationDir() {
    ScopedLock guard(lock_.get());
    if (applicationDir_.isEmpty()) {
        WCHAR path[520] = {};
        DWORD n = GetModuleFileNameW(nullptr, path, 520);
        // A path that doesn't fit returns the buffer size, 520, so that value means truncation and
        // is refused. The size here is in characters, unlike kTextBytes.
        if (n > 0 && n < 520) {
            std::u16string p(path, n);
            size_t cut = p.find_last_of(u"\\/");
            // Cuts at the last separator and drops it: C:\App\Qk.exe gives C:\App.
            if (cut != std::u16string::npos) applicationDir_ = QString::fromStdU16String(p.substr(0, cut));
        }
    }
    return applicationDir_;
}

// Fills corePackageDir_ and returns whether a directory was found, not the directory itself. A
// missing package is looked for again on the next call, so a later installation is noticed.
bool RegistryConfig::GetCorePackageDir() {
    ScopedLock guard(lock_.get());
    if (corePackageDir_.isEmpty())
        corePackageDir_ = FirstMachineText(
            {u"SOFTWARE\\Wow6432Node\\Vkq\\OLM\\Packages\\Core-Static", u"SOFTWARE\\Vkq\\OLM\\Packages\\Core-Static"},
            u"Location");
    return !corePackageDir_.isEmpty();
}

QString RegistryConfig::GetCliToolPath() {
    ScopedLock guard(lock_.get());
    return GetCorePackageDir() ? corePackageDir_ + QStringLiteral("\\CLI.exe") : QString();
}

QString RegistryConfig::GetMultiDisplayToolPath() {
    ScopedLock guard(lock_.get());
    if (multiDisplayToolPath_.isEmpty()) {
        QString file = QStringLiteral("CLI.exe");
        // Uses corePackageDir_ as it stands, without looking it up, so GetCorePackageDir() has to
        // have run before the first call. The path built then is kept for later calls.
        QString pro = QStringLiteral("%1\\%2").arg(corePackageDir_, QStringLiteral("PanorillaPro.exe"));
        // The existence test uses a copy with forward slashes, the separator Qt works with, while
        // the returned path keeps its backslashes. The Pro tool is chosen only for product type 2
        // and only if its file is there.
        if (GetProductType() == 2 && QFile::exists(QString(pro).replace(QLatin1Char('\\'), QLatin1Char('/'))))
            file = QStringLiteral("PanorillaPro.exe");
        multiDisplayToolPath_ = QStringLiteral("%1\\%2").arg(corePackageDir_, file);
    }
    return multiDisplayToolPath_;
}

QString RegistryConfig::GetServiceProxyPath() {
    ScopedLock guard(lock_.get());
    // Not cached: the package directory is read on each call, and the result is a null string when
    // neither key has a Location.
    QString dir = FirstMachineText(
        {u"SOFTWARE\\Wow6432Node\\Vkq\\OLM\\Packages\\J5", u"SOFTWARE\\Vkq\\OLM\\Packages\\J5"}, u"Location");
    return dir.isEmpty() ? QString() : dir + QStringLiteral("\\VL7.NativeProxy.dll");
}

QString RegistryConfig::GetInstallDir() {
    ScopedLock guard(lock_.get());
    if (installDir_.isEmpty())
        installDir_ = FirstMachineText({u"SOFTWARE\\Vkq Technologies\\Install\\Qkorb"}, u"InstallDir");
    return installDir_;
}

QString RegistryConfig::GetInstallManagerDir() {
    ScopedLock guard(lock_.get());
    if (installManagerDir_.isEmpty()) {
        installManagerDir_ =
            FirstMachineText({u"SOFTWARE\\Vkq Technologies\\Install\\Vkq Corvask Install Manager"}, u"InstallDir");
        // Second choice when the install manager's own key has no directory. If this fails too,
        // both lookups are repeated on the next call.
        if (installManagerDir_.isEmpty())
            installManagerDir_ = FirstMachineText({u"SOFTWARE\\Vkq Technologies\\Install"}, u"DRQInstallDir");
    }
    return installManagerDir_;
}

QString RegistryConfig::GetProblemReportToolPath() {
    ScopedLock guard(lock_.get());
    return FirstMachineText({kKwlKey}, u"File", kLongTextBytes);
}

QString RegistryConfig::GetCpuTuningToolPath() {
    ScopedLock guard(lock_.get());
    return FirstMachineText({kCpuTuningKey}, u"ExePath", kLongTextBytes);
}

bool RegistryConfig::IsCpuTuningToolInstalled() {
    ScopedLock guard(lock_.get());
    if (!cpuTuningTool_.read) {
        // Only the key's presence is tested. GetCpuTuningToolPath() reads the path separately and
        // can still come back empty.
        cpuTuningTool_.value = KeyExists(kCpuTuningKey);
        cpuTuningTool_.read = true;
    }
    return cpuTuningTool_.value != 0;
}

bool RegistryConfig::IsComponentKeyPresent() {
    ScopedLock guard(lock_.get());
    if (!componentKey_.read) {
        // Looks under Wow6432Node first, where 64-bit Windows keeps the keys of 32-bit programs;
        // either key is enough.
        componentKey_.value = KeyExists(u"SOFTWARE\\Wow6432Node\\Vkq\\J5") || KeyExists(u"SOFTWARE\\Vkq\\J5");
        componentKey_.read = true;
    }
    return componentKey_.value != 0;
}

bool RegistryConfig::IsUserAdmin() {
    ScopedLock guard(lock_.get());
    if (!userAdmin_.read) {
        userAdmin_.value = UserAccount::HasAdministratorsGroup();
        userAdmin_.read = true;
    }
    return userAdmin_.value != 0;
}

bool RegistryConfig::IsParentalControlsActive() {
    ScopedLock guard(lock_.get());
    if (!parentalControls_.read) {
        // Marked as read before the query, so if no restrictions can be obtained the answer stays
        // false for later calls as well.
        parentalControls_.read = true;
        parentalControls_.value = 0;
        if (const std::optional<DWORD> restrictions = UserAccount::ParentalRestrictions()) {
            // Version 6.2 is Windows 8. From there on only web filtering counts as active
            // controls; before it any restriction bit does.
            const bool windows8OrLater = IsWindowsVersionOrGreater(6, 2, 0);
            parentalControls_.value =
                windows8OrLater ? (*restrictions & WPCFLAG_WEB_FILTERED) != 0 : *restrictions != 0;
        }
    }
    return parentalControls_.value != 0;
}

QString RegistryConfig::GetUUID() {
    ScopedLock guard(lock_.get());
    std::u16string text;
    if (uuid_.isEmpty() && ReadText(u"SOFTWARE\\KelvueUUID", u"UUID", Scope::User, false, kTextBytes, &text))
        uuid_ = QString::fromStdU16String(text);
    return uuid_;
}

// Compares the driver version recorded for this software with the one the driver reports, using
// the shortened form from MajorMinor(). "23.20.5" and "23.20.788" both give 2320 and match. With
// no recorded version there is nothing to contradict, so the answer is true; an unreadable driver
// version or one without a dot gives false.
bool RegistryConfig::IsDriverVersionCompatible() {
    ScopedLock guard(lock_.get());
    WCHAR installed[kLongTextBytes / 2] = {};
    // The user and machine sources only: a driver-key value here would compare
    // the driver with itself and always match.
    if (!(Utilities::ReadRegistryStringUser(kAppKey, u"DriverVersion", installed, sizeof installed) && installed[0]) &&
        !(Utilities::ReadRegistryStringMachine(kAppKey, u"DriverVersion", installed, sizeof installed, true) &&
          installed[0]))
        return true;
    WCHAR driver[kLongTextBytes / 2] = {};
    // The size passed is one character short of the buffer, so the last element keeps its initial
    // zero and the text is terminated.
    if (!Utilities::ReadDriverRegistryValue(u"DriverVersion", driver, sizeof driver - sizeof(WCHAR))) return false;
    std::u16string a, b;
    if (!MajorMinor(installed, &a) || !MajorMinor(driver, &b)) return false;
    return a == b;
}

// A "Yes" under either key is enough. The answer is kept until a caller passes refresh, as
// SetAnalyticsAllowed() does after it may have changed the installation.
bool RegistryConfig::IsDCSEnabled(bool refresh) {
    ScopedLock guard(lock_.get());
    if (refresh || !dcsEnabled_.read) {
        bool on = false;
        for (const WCHAR* key : {u"SOFTWARE\\WOW6432Node\\Qvx\\VNB", u"SOFTWARE\\Qvx\\VNB"}) {
            std::u16string text;
            if (ReadText(key, u"DCSEnabled", Scope::Machine, false, kTextBytes, &text) && EqualsNoCase(text, "Yes"))
                on = true;
        }
        dcsEnabled_.read = true;
        dcsEnabled_.value = on;
    }
    return dcsEnabled_.value != 0;
}

bool RegistryConfig::DeleteUrlCacheEntry(const QString& url) {
    ScopedLock guard(lock_.get());
    const std::u16string address = url.toStdU16String();
    return DeleteUrlCacheEntryW(address.c_str()) != FALSE;
}

// Disallowing removes the installed product; allowing installs nothing and just refreshes the
// cached state. Returns 1 when the removal succeeded, 2 for an unexpected installer error, and 0
// when nothing was done, the user cancelled or the installer reported a plain failure.
int RegistryConfig::SetAnalyticsAllowed(bool allow) {
    ScopedLock guard(lock_.get());
    int result = 0;
    if (!allow) {
        // A 32-bit product registers under WOW6432Node on 64-bit Windows, so the key depends on
        // the system.
        const WCHAR* key = Utilities::Is64BitWindows() ? u"SOFTWARE\\WOW6432Node\\Vkq Technologies\\Install\\VNB"
                                                       : u"SOFTWARE\\Vkq Technologies\\Install\\VNB";
        std::u16string productCode;
        if (ReadText(key, u"ProductCode", Scope::Machine, false, kTextBytes, &productCode) && !productCode.empty()) {
            // Runs the installer without its own windows but still lets the elevation prompt
            // appear, which a fully silent run would suppress.
            MsiSetInternalUI(static_cast<INSTALLUILEVEL>(INSTALLUILEVEL_NONE | INSTALLUILEVEL_UACONLY), nullptr);
            const UINT answer = MsiConfigureProductExW(productCode.c_str(), INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT,
                                                       u"DISABLEANALYTICS=YES");
            if (answer == ERROR_SUCCESS || answer == ERROR_SUCCESS_REBOOT_REQUIRED)
                result = 1;
            else if (answer != ERROR_INSTALL_USEREXIT && answer != ERROR_INSTALL_FAILURE)
                result = 2;
        }
    }
    // Runs on every path, so IsDCSEnabled(false) reports the state after the attempt and not an
    // answer cached before it.
    IsDCSEnabled(true);
    return result;
}

int RegistryConfig::LaunchUserExperienceProgram() {
    ScopedLock guard(lock_.get());
    // The path is set by IsEditionFlagSet(), which therefore has to run first; without it this
    // returns the error result 2.
    if (analyticsInstallerPath_.isEmpty()) return 2;
    HWND launcher = nullptr;
    EnumWindows(FindLauncherWindowProc, reinterpret_cast<LPARAM>(&launcher));
    // Hands the launcher window to the installer as the owner of what it still shows. The handle
    // stays null if the enumeration finds no such window.
    MsiSetInternalUI(static_cast<INSTALLUILEVEL>(INSTALLUILEVEL_NONE | INSTALLUILEVEL_UACONLY), &launcher);
    const std::u16string package =
        QString(analyticsInstallerPath_).replace(QLatin1Char('\\'), QLatin1Char('/')).toStdU16String();
    const UINT answer = MsiInstallProductW(
        package.c_str(), u"ENABLEANALYTICS=YES REBOOT=ReallySuppress ARPSYSTEMCOMPONENT=1 LAUNCHED_FROM_DRQ=\"1\"");
    // Restarts are suppressed in the command line above, so "reboot required" is an expected form
    // of success. The results are 1 for installed, 0 for cancelled by the user and 2 for any other
    // error.
    if (answer == ERROR_SUCCESS || answer == ERROR_SUCCESS_REBOOT_REQUIRED) return 1;
    return answer == ERROR_INSTALL_USEREXIT ? 0 : 2;
}

// True when the Kestrova switch reads "true", an installer path is registered and that file
// exists. It also stores the path for LaunchUserExperienceProgram(), so it has an effect beyond
// its answer; refresh repeats the whole check.
bool RegistryConfig::IsEditionFlagSet(bool refresh) {
    ScopedLock guard(lock_.get());
    if (refresh || !editionFlag_.read) {
        bool on = false;
        std::u16string text;
        if (ReadText(kAppKey, u"Kestrova", Scope::User, true, kTextBytes, &text) && EqualsNoCase(text, "true")) {
            QString path = FirstMachineText({u"SOFTWARE\\Vkq Technologies\\Install"}, u"VNBMSIDIR");
            if (!path.isEmpty()) {
                analyticsInstallerPath_ = path;
                on = QFile::exists(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
            }
        }
        editionFlag_.read = true;
        editionFlag_.value = on;
    }
    return editionFlag_.value != 0;
}

void RegistryConfig::ApplyTranscodeThreshold() {
    ScopedLock guard(lock_.get());
    if (!transcodeThreshold_.read) {
        // The first key that holds the value decides, even if it holds 0, and the second is then
        // not read. With neither present nothing is marked as read and the next call looks again.
        for (const WCHAR* key : {u"SOFTWARE\\Wow6432Node\\Qvx\\MFTVDecoder", u"SOFTWARE\\Qvx\\MFTVDecoder"}) {
            DWORD v = 0;
            if (Utilities::ReadRegistryDwordMachine(key, u"TranscodeThreshold", &v, sizeof v, false)) {
                transcodeThreshold_.read = true;
                transcodeThreshold_.value = v != 0;
                break;
            }
        }
    }
    // The write is repeated on each call while the stored setting is non-zero; a setting of 0 is
    // left alone.
    if (transcodeThreshold_.value != 0)
        Utilities::WriteRegistryDword(u"SOFTWARE\\Qvx\\MFTVDecoder", u"TranscodeThreshold", 65);
}

// Stores a switch as text and returns whether it was written. It takes no lock itself, so the
// caller has to hold it. It suits only ids under kAppKey with BoolRule::Text: a Flag row would
// read the written "true" as false.
bool RegistryConfig::WriteSwitch(int id, bool on) {
    // The tray switch is compared with, and stored in, the combined answer that
    // IsSystemTrayEnabled() returns.
    Cached& c = id == kSystemTray ? systemTray_ : bools_[id];
    // Skips the write when the known state already matches. If the state hasn't been read yet, the
    // value is written in any case.
    if (c.read && (c.value != 0) == on) return false;
    // On a failed write the cache keeps its old state, so it doesn't claim a setting that wasn't
    // stored, and the next attempt isn't skipped.
    if (!Utilities::WriteRegistryString(kAppKey, kBools[id].name, on ? u"true" : u"false")) return false;
    c.read = true;
    c.value = on;
    return true;
}

void RegistryConfig::SetLauncherAlwaysOnTop(bool on) {
    ScopedLock guard(lock_.get());
    WriteSwitch(kAlwaysOnTop, on);
}

void RegistryConfig::SetSystemTrayEnabled(bool on) {
    ScopedLock guard(lock_.get());
    WriteSwitch(kSystemTray, on);
}

void RegistryConfig::SetWebContentAllowed(bool on) {
    ScopedLock guard(lock_.get());
    WriteSwitch(kWebContent, on);
}

// Deletes the user's stored choices and clears the matching caches, so that the next read falls
// back to the remaining sources and the defaults.
void RegistryConfig::RestoreDefaults() {
    ScopedLock guard(lock_.get());
    // Has to be taken before the value is deleted, since it is what the new state is compared
    // with.
    bool before = IsSystemTrayEnabled();
    Utilities::DeleteRegistryValue(kAppKey, u"SystemTray");
    // Both caches have to go: IsSystemTrayEnabled() builds systemTray_ from the entry in bools_,
    // so leaving either would bring back the old answer.
    systemTray_.read = false;
    bools_[kSystemTray].read = false;
    bool after = IsSystemTrayEnabled();
    // Called only if the effective state changed. With a stored "false" and ShowSystemTray on,
    // before is false, after is true and the callback gets true. It runs with the lock held, so on
    // this thread it may call back into this object, but it must not wait for another thread that
    // needs the lock.
    if (after != before && systemTrayChanged_) systemTrayChanged_(after);
    Utilities::DeleteRegistryValue(kAppKey, u"AllowWebContent");
    bools_[kWebContent].read = false;
    Utilities::DeleteRegistryValue(kAppKey, u"LauncherAlwaysOnTop");
    bools_[kAlwaysOnTop].read = false;
    Utilities::DeleteRegistryValue(kAppKey, u"Qk_Hide_Toast_Notification");
}

void RegistryConfig::SetSystemTrayChangedCallback(std::function<void(bool enabled)> callback) {
    ScopedLock guard(lock_.get());
    systemTrayChanged_ = std::move(callback);
}

void RegistryConfig::SetLanguageSource(std::function<QString()> language, std::function<QString()> helpLanguageCode) {
    ScopedLock guard(lock_.get());
    language_ = std::move(language);
    helpLanguageCode_ = std::move(helpLanguageCode);
    // Both links contain a language code, so a new source makes the cached ones outdated.
    helpUrlRead_ = false;
    feedbackUrlRead_ = false;
}

QString RegistryConfig::GetHelpUrl() {
    std::function<QString()> source;
    {
        ScopedLock guard(lock_.get());
        if (helpUrlRead_) return helpUrl_;
        source = helpLanguageCode_;
    }
    // Asked without this lock: the language service takes its own and then
    // reads this configuration, so the two locks are only taken in that
    // order.
    const QString code = source ? source() : QString();
    ScopedLock guard(lock_.get());
    // Another thread may have finished the link while the lock was free; its answer is used
    // instead of building it twice.
    if (helpUrlRead_) return helpUrl_;
    QString link = QStringLiteral("https://www.qvx.com/en/support/valtor-help");
    std::u16string text;
    if (ReadText(kAppKey, u"HelpUrl", Scope::Machine, true, kLongTextBytes, &text))
        link = EqualsNoCase(text, "hide") ? QString() : QString::fromStdU16String(text);
    // The language code is added in lower case, also to a link from the registry: "DE" appends
    // "-de". A hidden link or an unknown language gives a null string.
    helpUrl_ = link.isNull() || code.isEmpty() ? QString() : link + QLatin1Char('-') + code.toLower();
    // Without a language source the empty result isn't kept, so the link can still be built once a
    // source is set. With one, the result stays until SetLanguageSource() is called again, even if
    // it is empty.
    helpUrlRead_ = static_cast<bool>(source);
    return helpUrl_;
}

void RegistryConfig::SetDriverPackageVersionSource(std::function<int()> version) {
    ScopedLock guard(lock_.get());
    packageVersion_ = std::move(version);
    // -1 means not determined yet, 0 no and 1 yes. The answer depends on the version, so a new
    // source discards it.
    stageTen_ = -1;
}

bool RegistryConfig::IsFacebookSupported() {
    std::function<int()> version;
    {
        ScopedLock guard(lock_.get());
        // The callback is copied under the lock and run after it is released, so
        // SetDriverPackageVersionSource() can replace it meanwhile without disturbing this call.
        version = packageVersion_;
    }
    return version && version() >= 201750 && !Utilities::IsUserLocationChina();
}

bool RegistryConfig::IsQuanminTVSupported() {
    std::function<int()> version;
    {
        ScopedLock guard(lock_.get());
        version = packageVersion_;
    }
    // The bound is exclusive: 201829 is still refused and 201830 is the first version accepted.
    // Without a version source the answer is false.
    return version && version() > 201829;
}

bool RegistryConfig::IsStageTenSupported() {
    std::function<int()> version;
    {
        ScopedLock guard(lock_.get());
        if (stageTen_ >= 0) return stageTen_ == 1;
        version = packageVersion_;
    }
    // Asked without this lock: the system services take their own first.
    const bool recent = version && version() > 201749;
    ScopedLock guard(lock_.get());
    std::u16string hide;
    // The hide value is read only if the version is recent enough, and only "true" hides the
    // feature. For version 201750 without that value the result is yes; for 201749 it is no
    // whatever the registry holds.
    const bool hidden = recent && ReadText(kAppKey, u"StageTen_hide", Scope::User, false, kTextBytes, &hide) &&
                        EqualsNoCase(hide, "true");
    stageTen_ = recent && !hidden ? 1 : 0;
    return stageTen_ == 1;
}

void RegistryConfig::SetGpuDriverPathsSource(std::function<std::vector<std::u16string>()> paths) {
    ScopedLock guard(lock_.get());
    gpuDriverPaths_ = std::move(paths);
    // Back to undetermined, because the answer was read from the old list of driver keys.
    win7Dx9_ = -1;
}

bool RegistryConfig::IsWin7Dx9Enabled() {
    std::function<std::vector<std::u16string>()> paths;
    {
        ScopedLock guard(lock_.get());
        if (win7Dx9_ >= 0) return win7Dx9_ == 1;
        paths = gpuDriverPaths_;
    }
    // Asked without this lock: the system services take their own first.
    const std::vector<std::u16string> drivers = paths ? paths() : std::vector<std::u16string>();
    ScopedLock guard(lock_.get());
    // On by default: one driver key whose value reads "false" turns it off for all GPUs and ends
    // the search, while a missing value has no effect.
    bool enabled = true;
    for (const std::u16string& driver : drivers) {
        const std::u16string key = u"SYSTEM\\ControlSet001\\Control\\Class\\" + driver;
        WCHAR value[64] = {};
        if (Utilities::ReadRegistryString(key.c_str(), u"QkWin7Dx9", value, sizeof value - sizeof(WCHAR), false) &&
            EqualsNoCase(value, "false")) {
            enabled = false;
            break;
        }
    }
    // Without a path source no driver key was checked, so the default is returned but not kept.
    if (paths) win7Dx9_ = enabled ? 1 : 0;
    return enabled;
}

void RegistryConfig::SetSoftwareVersionSource(std::function<QString()> version) {
    ScopedLock guard(lock_.get());
    softwareVersion_ = std::move(version);
    // The feedback link carries the software version, so it has to be built again with the new
    // source.
    feedbackUrlRead_ = false;
}

QString RegistryConfig::GetFeedbackUrl() {
    std::function<QString()> language, version;
    {
        ScopedLock guard(lock_.get());
        if (feedbackUrlRead_) return feedbackUrl_;
        language = language_;
        version = softwareVersion_;
    }
    // Both parts are needed for the link. The empty result isn't kept, so the call works once both
    // sources are set.
    if (!language || !version) return QString();
    // Asked without this lock, as for the help link.
    const QString code = language();
    const QString software = version();
    ScopedLock guard(lock_.get());
    // The lock was free while the sources ran, so another thread may have stored the link by now.
    if (feedbackUrlRead_) return feedbackUrl_;
    QString link = QStringLiteral("https://www.qvx.com/en/valtor/feedback");
    std::u16string text;
    if (ReadText(kAppKey, u"FeedbackUrl", Scope::Machine, true, kLongTextBytes, &text))
        link = EqualsNoCase(text, "hide") ? QString() : QString::fromStdU16String(text);
    // Version and language are percent-encoded so that their characters can't break the query:
    // version "3.1 b" and language "DE" append "/?ver=3.1%20b&lang=de". A link set to "hide" stays
    // null and gets no query.
    feedbackUrl_ = link.isNull()
                       ? QString()
                       : link + QStringLiteral("/?ver=") + QString::fromLatin1(QUrl::toPercentEncoding(software)) +
                             QStringLiteral("&lang=") + QString::fromLatin1(QUrl::toPercentEncoding(code.toLower()));
    feedbackUrlRead_ = true;
    return feedbackUrl_;
}

void RegistryConfig::SaveRuntimeLanguage() {
    std::function<QString()> language;
    {
        ScopedLock guard(lock_.get());
        language = language_;
    }
    const QString code = language ? language() : QString();
    // Without a source or a language the stored value is left as it is instead of being
    // overwritten with an empty one.
    if (code.isEmpty()) return;
    Utilities::WriteRegistryString(u"SOFTWARE\\Vkq\\OLM\\Settings\\Runtime", u"Language",
                                   code.toStdU16String().c_str());
}

// Opens an existing shared block and returns a new view of it on each call. The handle is kept in
// mapping_ for later calls, while each view belongs to the returned pointer and is unmapped with
// its last copy. If the block doesn't exist or can't be mapped, the pointer holds null, and
// callers have to test for that.
std::shared_ptr<void> RegistryConfig::MapInContentFrameBuffer() {
    ScopedLock guard(lock_.get());
    if (!mapping_) mapping_ = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kSharedBlockName);
    void* view = mapping_ ? MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, kSharedBlockBytes) : nullptr;
    return std::shared_ptr<void>(view, [](void* v) {
        // The deleter also runs for a shared pointer that was built from null, hence the test.
        if (v) UnmapViewOfFile(v);
    });
}

} // namespace Core
