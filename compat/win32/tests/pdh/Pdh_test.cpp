// Performance counter queries over /proc: the process counters of this test
// program, processor time, path errors and handle lifetimes.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <algorithm>
#include <cstdlib>

#include <windows.h>

namespace {

// Processes of a program no other test runs: a copy of sleep under a name
// of this test process's own, so parallel test processes never share it.
class Sleepers {
public:
    // Copies the program, starts the processes and returns once they run the copy, or after a
    // bounded wait. VALTOR_ROOT has to be set, since the copy is placed below it.
    explicit Sleepers(int count) {
        name_ = "pdhprobe" + std::to_string(getpid());
        const std::filesystem::path dir = std::filesystem::path(std::getenv("VALTOR_ROOT")) / "pdh";
        std::filesystem::create_directories(dir);
        path_ = dir / name_;
        // Tests in one process use the same name, so a copy from an earlier test may still be
        // there and is replaced.
        std::filesystem::copy_file("/bin/sleep", path_, std::filesystem::copy_options::overwrite_existing);
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                // The processes end by themselves after 30 s, which bounds their life if the
                // destructor never runs.
                execl(path_.c_str(), name_.c_str(), "30", static_cast<char*>(nullptr));
                // Reached only if the exec failed. _exit leaves at once, so the child neither goes
                // on with the tests nor runs the parent's exit handlers.
                _exit(127);
            }
            pids_.push_back(pid);
        }
        // Each is counted once its program is the copy.
        for (pid_t pid : pids_) {
            // At most 200 rounds of 5 ms, about a second for each process.
            for (int i = 0; i < 200; ++i) {
                std::error_code ec;
                // Until the exec happens the link still names the test program. The error code
                // form keeps a failed read from throwing.
                if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == path_) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        // Ascending order, because the tests match the first instance with the lowest process id.
        std::sort(pids_.begin(), pids_.end());
    }
    ~Sleepers() {
        for (pid_t pid : pids_) {
            kill(pid, SIGKILL);
            // Waiting for the killed process removes it from /proc and frees its program file,
            // which cannot be overwritten while it runs.
            waitpid(pid, nullptr, 0);
        }
    }
    // Widening character by character is enough, since the name holds only ASCII letters and
    // digits.
    std::u16string Instance() const { return std::u16string(name_.begin(), name_.end()); }
    const std::vector<pid_t>& Pids() const { return pids_; }

private:
    std::string name_;
    std::filesystem::path path_;
    std::vector<pid_t> pids_;
};

// For instance x and counter Working Set this gives \Process(x)\Working Set.
std::u16string ProcessPath(const std::u16string& instance, const char16_t* counter) {
    return u"\\Process(" + instance + u")\\" + counter;
}

// Opens a query with one counter, collects `collections` times and returns
// the formatted value's status.
PDH_STATUS ReadOnce(const std::u16string& path, DWORD format, PDH_FMT_COUNTERVALUE* value, int collections = 1) {
    // The result is the status of adding the counter if that fails, otherwise that of formatting
    // the value. In both cases the query is closed before returning.
    PDH_HQUERY query = nullptr;
    EXPECT_EQ(PdhOpenQueryW(nullptr, 0, &query), ERROR_SUCCESS);
    PDH_HCOUNTER counter = nullptr;
    PDH_STATUS status = PdhAddEnglishCounterW(query, path.c_str(), 0, &counter);
    if (status == ERROR_SUCCESS) {
        for (int i = 0; i < collections; ++i) {
            // The pause comes between collections, not before the first, so that a rate has some
            // time to be measured over.
            if (i) std::this_thread::sleep_for(std::chrono::milliseconds(30));
            EXPECT_EQ(PdhCollectQueryData(query), ERROR_SUCCESS);
        }
        status = PdhGetFormattedCounterValue(counter, format, nullptr, value);
        EXPECT_EQ(PdhRemoveCounter(counter), ERROR_SUCCESS);
    }
    EXPECT_EQ(PdhCloseQuery(query), ERROR_SUCCESS);
    return status;
}

TEST(Pdh, ProcessCountersOfAProgram) {
    Sleepers sleeper(1);
    const std::u16string name = sleeper.Instance();
    PDH_FMT_COUNTERVALUE privateSet{}, workingSet{}, id{};
    ASSERT_EQ(ReadOnce(ProcessPath(name, u"Working Set - Private"), PDH_FMT_LARGE, &privateSet), ERROR_SUCCESS);
    ASSERT_EQ(ReadOnce(ProcessPath(name, u"Working Set"), PDH_FMT_LARGE, &workingSet), ERROR_SUCCESS);
    ASSERT_EQ(ReadOnce(ProcessPath(name, u"ID Process"), PDH_FMT_LONG, &id), ERROR_SUCCESS);
    // The return value says whether the call worked; the value carries a status of its own.
    EXPECT_EQ(privateSet.CStatus, static_cast<DWORD>(PDH_CSTATUS_VALID_DATA));
    EXPECT_GT(privateSet.largeValue, 0);
    // The size is a whole number of KiB.
    EXPECT_EQ(privateSet.largeValue % 1024, 0);
    // The private pages are a part of the working set, so they cannot exceed it.
    EXPECT_GE(workingSet.largeValue, privateSet.largeValue);
    EXPECT_EQ(id.longValue, static_cast<LONG>(sleeper.Pids()[0]));
    // The ".exe" the platform shows and the case of the name do not matter.
    PDH_FMT_COUNTERVALUE upper{};
    std::u16string shouted = name + u".EXE";
    for (auto& c : shouted) c = c >= u'a' && c <= u'z' ? c - 32 : c;
    shouted.resize(shouted.size() - 4);
    // The instance name is in capitals and the counter name in small letters here; both must still
    // find the same process.
    EXPECT_EQ(ReadOnce(ProcessPath(shouted, u"id process"), PDH_FMT_LONG, &upper), ERROR_SUCCESS);
    EXPECT_EQ(upper.longValue, id.longValue);
}

TEST(Pdh, SecondProcessOfOneProgramIsNumbered) {
    Sleepers sleepers(2);
    const std::u16string name = sleepers.Instance();
    PDH_FMT_COUNTERVALUE first{}, second{}, third{};
    EXPECT_EQ(ReadOnce(ProcessPath(name, u"ID Process"), PDH_FMT_LONG, &first), ERROR_SUCCESS);
    // The plain name means the first process and #1 the second, numbered by ascending process id.
    // With two processes, #2 finds none and its value is invalid.
    EXPECT_EQ(ReadOnce(ProcessPath(name + u"#1", u"ID Process"), PDH_FMT_LONG, &second), ERROR_SUCCESS);
    EXPECT_EQ(ReadOnce(ProcessPath(name + u"#2", u"ID Process"), PDH_FMT_LONG, &third), PDH_INVALID_DATA);
    EXPECT_EQ(first.longValue, static_cast<LONG>(sleepers.Pids()[0]));
    EXPECT_EQ(second.longValue, static_cast<LONG>(sleepers.Pids()[1]));
}

TEST(Pdh, ProcessorTimeNeedsTwoCollections) {
    PDH_FMT_COUNTERVALUE value{};
    // The percentage is the change between two collections, so a single one leaves nothing to
    // compare.
    EXPECT_EQ(ReadOnce(u"\\Processor(_Total)\\% Processor Time", PDH_FMT_DOUBLE, &value, 1), PDH_INVALID_DATA);
    EXPECT_EQ(value.CStatus, static_cast<DWORD>(PDH_CSTATUS_INVALID_DATA));
    // Two collections, 30 ms apart, give a share that has to lie between 0 and 100.
    ASSERT_EQ(ReadOnce(u"\\Processor(_Total)\\% Processor Time", PDH_FMT_DOUBLE, &value, 2), ERROR_SUCCESS);
    EXPECT_GE(value.doubleValue, 0.0);
    EXPECT_LE(value.doubleValue, 100.0);
    ASSERT_EQ(ReadOnce(u"\\Processor(0)\\% Processor Time", PDH_FMT_LONG, &value, 2), ERROR_SUCCESS);
    EXPECT_LE(value.longValue, 100);
}

TEST(Pdh, CounterPathsAreChecked) {
    // Only the path is judged on adding: its form, then the machine, object and counter it names.
    // The last row is accepted because a missing instance is no error of the path and shows only
    // when the value is read.
    struct Case {
        const char16_t* path;
        PDH_STATUS status;
    } cases[] = {
        {u"", PDH_CSTATUS_BAD_COUNTERNAME},
        {u"Process(x)\\Working Set", PDH_CSTATUS_BAD_COUNTERNAME},
        {u"\\Process(x)\\", PDH_CSTATUS_BAD_COUNTERNAME},
        {u"\\Process(x\\Working Set", PDH_CSTATUS_BAD_COUNTERNAME},
        {u"\\Process\\Working Set", PDH_CSTATUS_BAD_COUNTERNAME},
        {u"\\Memory\\Available Bytes", PDH_CSTATUS_NO_OBJECT},
        {u"\\Process(x)\\Handle Count", PDH_CSTATUS_NO_COUNTER},
        {u"\\\\elsewhere\\Process(x)\\Working Set", PDH_CSTATUS_NO_MACHINE},
        {u"\\Process(no-such-program)\\Working Set", ERROR_SUCCESS},
    };
    PDH_HQUERY query = nullptr;
    ASSERT_EQ(PdhOpenQueryW(nullptr, 0, &query), ERROR_SUCCESS);
    for (const Case& c : cases) {
        PDH_HCOUNTER counter = nullptr;
        EXPECT_EQ(PdhAddCounterW(query, c.path, 0, &counter), c.status);
    }
    EXPECT_EQ(PdhCloseQuery(query), ERROR_SUCCESS);
}

TEST(Pdh, AbsentInstanceIsReportedOnItsValue) {
    PDH_FMT_COUNTERVALUE value{};
    // The call reports invalid data in general, while the value's own status names the missing
    // instance as the reason.
    EXPECT_EQ(ReadOnce(u"\\Process(no-such-program)\\Working Set - Private", PDH_FMT_LARGE, &value), PDH_INVALID_DATA);
    EXPECT_EQ(value.CStatus, static_cast<DWORD>(PDH_CSTATUS_NO_INSTANCE));
}

TEST(Pdh, HandlesAndArgumentsAreChecked) {
    PDH_HQUERY query = nullptr;
    // Naming a log file as the source of the data is refused.
    EXPECT_EQ(PdhOpenQueryW(u"log.blg", 0, &query), PDH_INVALID_ARGUMENT);
    ASSERT_EQ(PdhOpenQueryW(nullptr, 0, &query), ERROR_SUCCESS);
    // A query without counters has nothing to collect.
    EXPECT_EQ(PdhCollectQueryData(query), PDH_NO_DATA);
    PDH_HCOUNTER counter = nullptr;
    Sleepers sleeper(1);
    const std::u16string path = ProcessPath(sleeper.Instance(), u"Working Set");
    ASSERT_EQ(PdhAddCounterW(query, path.c_str(), 0, &counter), ERROR_SUCCESS);
    PDH_FMT_COUNTERVALUE value{};
    // The counter exists, but no collection has run since it was added, so it has no value yet.
    EXPECT_EQ(PdhGetFormattedCounterValue(counter, PDH_FMT_LARGE, nullptr, &value), PDH_INVALID_DATA);
    ASSERT_EQ(PdhCollectQueryData(query), ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(PdhGetFormattedCounterValue(counter, PDH_FMT_LARGE, &type, &value), ERROR_SUCCESS);
    EXPECT_EQ(type, PERF_COUNTER_LARGE_RAWCOUNT);
    // The raw format is no formatted value, so this call refuses it.
    EXPECT_EQ(PdhGetFormattedCounterValue(counter, PDH_FMT_RAW, nullptr, &value), PDH_INVALID_ARGUMENT);
    EXPECT_EQ(PdhGetFormattedCounterValue(counter, PDH_FMT_LARGE, nullptr, nullptr), PDH_INVALID_ARGUMENT);
    ASSERT_EQ(PdhRemoveCounter(counter), ERROR_SUCCESS);
    // Removing a counter ends its handle: a second removal and a read both report an invalid
    // handle.
    EXPECT_EQ(PdhRemoveCounter(counter), PDH_INVALID_HANDLE);
    EXPECT_EQ(PdhGetFormattedCounterValue(counter, PDH_FMT_LARGE, nullptr, &value), PDH_INVALID_HANDLE);
    // Added again so that the query still owns a counter when it is closed.
    ASSERT_EQ(PdhAddCounterW(query, path.c_str(), 0, &counter), ERROR_SUCCESS);
    ASSERT_EQ(PdhCloseQuery(query), ERROR_SUCCESS);
    // Closing the query closed its counters too.
    EXPECT_EQ(PdhGetFormattedCounterValue(counter, PDH_FMT_LARGE, nullptr, &value), PDH_INVALID_HANDLE);
    EXPECT_EQ(PdhCloseQuery(query), PDH_INVALID_HANDLE);
    EXPECT_EQ(PdhCollectQueryData(query), PDH_INVALID_HANDLE);
}

} // namespace
