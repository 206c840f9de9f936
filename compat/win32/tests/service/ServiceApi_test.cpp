#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../system/MachineJsonFixture.h"
#include "win32/service.h"

namespace {

class ServiceApi : public systemtest::MachineJsonTest {
protected:
    void WriteServices(const std::string& services) { Write(R"({"gpus": [], "services": )" + services + "}"); }
    // The state and process id of a service opened for status reads.
    bool Query(const char16_t* name, SERVICE_STATUS_PROCESS* status) {
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
        EXPECT_NE(manager, nullptr);
        SC_HANDLE service = OpenServiceW(manager, name, SERVICE_QUERY_STATUS);
        DWORD needed = 0;
        const bool ok = service && QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO,
                                                        reinterpret_cast<LPBYTE>(status), sizeof *status, &needed);
        if (service) EXPECT_TRUE(CloseServiceHandle(service));
        EXPECT_TRUE(CloseServiceHandle(manager));
        return ok;
    }
};

TEST_F(ServiceApi, StatesReadFromTheMachineDescription) {
    const struct {
        const char* state;
        DWORD expected;
        DWORD pid;
    } cases[] = {
        {R"("stopped")", SERVICE_STOPPED, 0},
        {R"("start-pending")", SERVICE_START_PENDING, 812},
        {R"("stop-pending")", SERVICE_STOP_PENDING, 812},
        {R"("running")", SERVICE_RUNNING, 812},
        {R"("continue-pending")", SERVICE_CONTINUE_PENDING, 812},
        {R"("pause-pending")", SERVICE_PAUSE_PENDING, 812},
        {R"("paused")", SERVICE_PAUSED, 812},
        {R"("Running")", SERVICE_STOPPED, 0},
        {"4", SERVICE_STOPPED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        WriteServices(std::string(R"({"AdaptiveSleepService": {"pid": 812, "state": )") + c.state + "}}");
        SERVICE_STATUS_PROCESS status{};
        ASSERT_TRUE(Query(u"adaptivesleepservice", &status));
        EXPECT_EQ(status.dwCurrentState, c.expected);
        EXPECT_EQ(status.dwProcessId, c.pid);
        EXPECT_EQ(status.dwServiceType, SERVICE_WIN32_OWN_PROCESS);
    }
}

TEST_F(ServiceApi, OpeningFailsWithThePlatformsErrors) {
    WriteServices(R"({"Known": {"state": "running"}, "NotAnObject": 3})");
    SetLastError(0);
    EXPECT_EQ(OpenSCManagerW(u"otherhost", nullptr, SC_MANAGER_CONNECT), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    EXPECT_EQ(OpenSCManagerW(u"", u"ServicesFailed", SC_MANAGER_CONNECT), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DATABASE_DOES_NOT_EXIST));

    SC_HANDLE manager = OpenSCManagerW(u"", u"servicesactive", SC_MANAGER_CONNECT);
    ASSERT_NE(manager, nullptr);
    const struct {
        const char16_t* name;
        DWORD error;
    } refused[] = {{u"Unknown", ERROR_SERVICE_DOES_NOT_EXIST},
                   {u"NotAnObject", ERROR_SERVICE_DOES_NOT_EXIST},
                   {u"", ERROR_INVALID_NAME},
                   {nullptr, ERROR_INVALID_NAME}};
    for (const auto& r : refused) {
        EXPECT_EQ(OpenServiceW(manager, r.name, SERVICE_QUERY_STATUS), nullptr);
        EXPECT_EQ(GetLastError(), r.error);
    }
    SC_HANDLE service = OpenServiceW(manager, u"Known", SERVICE_QUERY_STATUS);
    ASSERT_NE(service, nullptr);
    // A service handle is no manager handle.
    EXPECT_EQ(OpenServiceW(service, u"Known", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(CloseServiceHandle(service));
    EXPECT_TRUE(CloseServiceHandle(manager));
    EXPECT_FALSE(CloseServiceHandle(manager));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(OpenServiceW(manager, u"Known", SERVICE_QUERY_STATUS), nullptr);
}

TEST_F(ServiceApi, StatusQueryChecksAccessLevelAndBufferAtItsEdge) {
    WriteServices(R"({"Svc": {"state": "running", "pid": 40}})");
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE noQuery = OpenServiceW(manager, u"Svc", SERVICE_START);
    SC_HANDLE service = OpenServiceW(manager, u"Svc", SERVICE_QUERY_STATUS);
    ASSERT_NE(noQuery, nullptr);
    ASSERT_NE(service, nullptr);
    BYTE buffer[sizeof(SERVICE_STATUS_PROCESS) + 4] = {};
    DWORD needed = 0;
    EXPECT_FALSE(QueryServiceStatusEx(noQuery, SC_STATUS_PROCESS_INFO, buffer, sizeof buffer, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(QueryServiceStatusEx(service, static_cast<SC_STATUS_TYPE>(1), buffer, sizeof buffer, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    EXPECT_FALSE(QueryServiceStatusEx(manager, SC_STATUS_PROCESS_INFO, buffer, sizeof buffer, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    EXPECT_FALSE(
        QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, buffer, sizeof(SERVICE_STATUS_PROCESS) - 1, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(needed, sizeof(SERVICE_STATUS_PROCESS));
    EXPECT_EQ(buffer[0], 0) << "a refused query writes nothing";
    ASSERT_TRUE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, buffer, sizeof(SERVICE_STATUS_PROCESS), &needed));
    SERVICE_STATUS_PROCESS status;
    std::memcpy(&status, buffer, sizeof status);
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
    EXPECT_EQ(status.dwProcessId, 40u);

    // The state is read at every query; a service gone from the file has stopped.
    WriteServices(R"({"Svc": {"state": "stop-pending", "pid": 40}})");
    ASSERT_TRUE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, buffer, sizeof buffer, &needed));
    std::memcpy(&status, buffer, sizeof status);
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOP_PENDING);
    WriteServices("{}");
    ASSERT_TRUE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, buffer, sizeof buffer, &needed));
    std::memcpy(&status, buffer, sizeof status);
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(status.dwProcessId, 0u);
    for (SC_HANDLE h : {noQuery, service, manager}) EXPECT_TRUE(CloseServiceHandle(h));
}

} // namespace
