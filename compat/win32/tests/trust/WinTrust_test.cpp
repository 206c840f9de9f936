/*
 * Checks two signature questions that are answered from files under the machine root. For
 * WinVerifyTrust, a test writes a list of SHA-256 digests into the machine's JSON and a file into
 * Downloads, and the file's content then decides the verdict. For SetupVerifyInfFileW, the answer
 * comes from a JSON record that lies next to the INF. In both halves the files have to be written
 * before the call, and the tests compare the platform's error codes as well as the successes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "../system/MachineJsonFixture.h"
#include "machine/MachineRoot.h"
#include "trust/TrustedPackages.h"
#include "win32/wintrust.h"

namespace {

namespace fs = std::filesystem;

// SHA-256 of the three bytes "abc".
constexpr char kAbcDigest[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

class WinTrust : public systemtest::MachineJsonTest {
protected:
    // Binary mode keeps the bytes, and so the digest, exactly as given. The temporary stream
    // closes at the end of its statement, so the file is finished before the path is returned.
    static fs::path WriteFile(const std::string& name, const std::string& bytes) {
        const fs::path path = valtor::machine::Folder("Downloads") / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The file structure points into path and data points to the file structure, so all of them
    // must live until the call returns. The defaults form an ordinary file verification; a test
    // overrides one argument to leave that model.
    static LONG Verify(const std::u16string& path, GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2,
                       DWORD choice = WTD_CHOICE_FILE, DWORD stateAction = WTD_STATEACTION_VERIFY) {
        WINTRUST_FILE_INFO file{sizeof file, reinterpret_cast<LPCWSTR>(path.c_str()), nullptr, nullptr};
        WINTRUST_DATA data{};
        data.cbStruct = sizeof data;
        data.dwUIChoice = WTD_UI_NONE;
        data.dwUnionChoice = choice;
        data.pFile = &file;
        data.dwStateAction = stateAction;
        return WinVerifyTrust(nullptr, &action, &data);
    }
    // Widens byte by byte, which gives the right path as long as it is ASCII.
    static std::u16string Wide(const fs::path& p) {
        const std::string s = p.string();
        return std::u16string(s.begin(), s.end());
    }
};

TEST_F(WinTrust, DigestIsTheFilesSha256) {
    EXPECT_EQ(win32::trust::FileDigest(WriteFile("abc.bin", "abc")), std::string(kAbcDigest));
    // A file that cannot be found gives no digest at all, which is distinct from the digest of an
    // empty file.
    EXPECT_FALSE(win32::trust::FileDigest(valtor::machine::Root() / "missing.bin"));
}

// Only a file whose digest the machine lists is trusted; a file changed by
// one byte is not, whatever its name.
TEST_F(WinTrust, TrustedExactlyWhenTheDigestIsListed) {
    std::string upper = kAbcDigest;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    // The upper-case digest shows that the list is matched without regard to case.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const fs::path good = WriteFile("setup.exe", "abc");
    const fs::path changed = WriteFile("setup2.exe", "abd");
    // The first case puts another entry ahead of the match, so the whole list has to be searched.
    // A bare string or a number in place of a list of strings trusts nothing. The missing file
    // reports that it was not found, although the list holds a digest.
    const struct {
        std::string list;
        fs::path file;
        LONG expected;
    } cases[] = {
        {R"(["00", ")" + std::string(kAbcDigest) + R"("])", good, 0},
        {R"([")" + upper + R"("])", good, 0},
        {R"([")" + std::string(kAbcDigest) + R"("])", changed, TRUST_E_NOSIGNATURE},
        {"[]", good, TRUST_E_NOSIGNATURE},
        {R"(")" + std::string(kAbcDigest) + R"(")", good, TRUST_E_NOSIGNATURE},
        {"[42]", good, TRUST_E_NOSIGNATURE},
        {R"([")" + std::string(kAbcDigest) + R"("])", valtor::machine::Root() / "none.exe",
         HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list + " " + c.file.filename().string());
        Write(R"({"gpus": [], "trustedPackages": )" + c.list + "}");
        EXPECT_EQ(Verify(Wide(c.file)), c.expected);
    }
}

TEST_F(WinTrust, RequestsOutsideTheModelAreRefused) {
    // The file itself is listed as trusted, so each refusal below comes from the form of the
    // request.
    Write(R"({"gpus": [], "trustedPackages": [")" + std::string(kAbcDigest) + R"("]})");
    const std::u16string path = Wide(WriteFile("setup.exe", "abc"));
    const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(Verify(path, other), TRUST_E_PROVIDER_UNKNOWN);
    EXPECT_EQ(Verify(path, WINTRUST_ACTION_GENERIC_VERIFY_V2, WTD_CHOICE_CATALOG), TRUST_E_SUBJECT_FORM_UNKNOWN);
    // Closing the state verifies nothing and simply succeeds.
    EXPECT_EQ(Verify(path, WINTRUST_ACTION_GENERIC_VERIFY_V2, WTD_CHOICE_FILE, WTD_STATEACTION_CLOSE), 0);
    EXPECT_EQ(Verify(u""), E_INVALIDARG);
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    EXPECT_EQ(WinVerifyTrust(nullptr, &action, nullptr), E_INVALIDARG);
}

class InfSigner : public ::testing::Test {
protected:
    // A null signer writes the INF without a record. Otherwise the record's name is the whole INF
    // name plus ".signer", as in oem3.inf.signer.
    static void WriteInf(const std::string& name, const char* signer) {
        const fs::path inf = valtor::machine::Folder("Windows/INF") / name;
        std::ofstream(inf) << "[Version]\n";
        if (signer) std::ofstream(inf.string() + ".signer") << signer;
    }
};

TEST_F(InfSigner, SignerComesFromTheRecordBesideTheInf) {
    WriteInf("oem3.inf", R"({"catalog": "oem3.cat", "signer": "Microsoft Windows Hardware Compatibility Publisher",
                            "signerVersion": "WHQL", "score": 13})");
    SP_INF_SIGNER_INFO_V2_W info{};
    info.cbSize = sizeof info;
    // Three fields of 260 two-byte characters make 1560 bytes; the size and the score add 4 each,
    // giving 1568.
    ASSERT_EQ(sizeof info, 1568u);
    // A bare name is looked up in Windows/INF; the call further down passes the full path of the
    // same file.
    ASSERT_TRUE(SetupVerifyInfFileW(u"oem3.inf", nullptr, &info));
    EXPECT_EQ(std::u16string(info.DigitalSigner), u"Microsoft Windows Hardware Compatibility Publisher");
    EXPECT_EQ(std::u16string(info.CatalogFile), u"oem3.cat");
    EXPECT_EQ(std::u16string(info.DigitalSignerVersion), u"WHQL");
    EXPECT_EQ(info.SignerScore, 13u);

    // The first layout is filled up to its end and no further.
    unsigned char bytes[sizeof(SP_INF_SIGNER_INFO_V2_W)];
    std::memset(bytes, 0xAB, sizeof bytes);
    auto* v1 = reinterpret_cast<SP_INF_SIGNER_INFO_V1_W*>(bytes);
    // cbSize tells the call which layout the caller has. The first one ends before the score, so
    // the byte just behind it must keep the 0xAB fill.
    v1->cbSize = sizeof(SP_INF_SIGNER_INFO_V1_W);
    const std::string full = (valtor::machine::Folder("Windows/INF") / "oem3.inf").string();
    const std::u16string wideFull(full.begin(), full.end());
    ASSERT_TRUE(SetupVerifyInfFileW(wideFull.c_str(), nullptr, reinterpret_cast<PSP_INF_SIGNER_INFO_V2_W>(bytes)));
    EXPECT_EQ(std::u16string(v1->DigitalSigner), u"Microsoft Windows Hardware Compatibility Publisher");
    EXPECT_EQ(bytes[sizeof(SP_INF_SIGNER_INFO_V1_W)], 0xAB);
}

TEST_F(InfSigner, FailuresCarryThePlatformsErrors) {
    WriteInf("unsigned.inf", nullptr);
    WriteInf("broken.inf", R"({"signer": 7})");
    WriteInf("empty.inf", R"({"catalog": "x.cat"})");
    WriteInf("long.inf", (R"({"signer": ")" + std::string(400, 'm') + R"("})").c_str());
    // A record without a signer, or with one that is not a string, counts as unsigned. The size
    // case uses an INF that has a good record, so only the size can be the cause.
    const struct {
        const char16_t* name;
        DWORD size;
        DWORD error;
    } cases[] = {
        {u"missing.inf", sizeof(SP_INF_SIGNER_INFO_V2_W), ERROR_FILE_NOT_FOUND},
        {u"unsigned.inf", sizeof(SP_INF_SIGNER_INFO_V2_W), static_cast<DWORD>(TRUST_E_NOSIGNATURE)},
        {u"broken.inf", sizeof(SP_INF_SIGNER_INFO_V2_W), static_cast<DWORD>(TRUST_E_NOSIGNATURE)},
        {u"empty.inf", sizeof(SP_INF_SIGNER_INFO_V2_W), static_cast<DWORD>(TRUST_E_NOSIGNATURE)},
        {u"long.inf", sizeof(SP_INF_SIGNER_INFO_V2_W) + 4, ERROR_INVALID_USER_BUFFER},
        {u"", sizeof(SP_INF_SIGNER_INFO_V2_W), ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SP_INF_SIGNER_INFO_V2_W info{};
        info.cbSize = c.size;
        // Cleared so that the error compared below cannot be left over from the case before.
        SetLastError(0);
        EXPECT_FALSE(SetupVerifyInfFileW(c.name, nullptr, &info));
        EXPECT_EQ(GetLastError(), c.error);
    }
    // A signer name longer than the field is cut with its terminator kept.
    SP_INF_SIGNER_INFO_V2_W info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(SetupVerifyInfFileW(u"long.inf", nullptr, &info));
    // Of the 400 characters 259 remain, because the field holds 260 with its terminator.
    EXPECT_EQ(std::u16string(info.DigitalSigner).size(), static_cast<size_t>(MAX_PATH - 1));
    // The record gives no score, so the unknown value is reported.
    EXPECT_EQ(info.SignerScore, SIGNERSCORE_UNKNOWN);
}

} // namespace
