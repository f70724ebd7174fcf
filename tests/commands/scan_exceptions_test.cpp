// A full scan that ends with an exception, from a random source that fails or
// an allocation that fails while an event gets its id. This test program puts
// its own getrandom() and RAND_bytes() in front of the system's, so it can make
// the random source fail at a chosen call.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <openssl/rand.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "commands/command_test_fixture.h"

namespace {

enum class RandomFault { None, Fails, OutOfMemory };

std::atomic<RandomFault> fault{RandomFault::None};
std::atomic<int> calls_before_fault{0};

bool fault_now() {
    if (fault.load() == RandomFault::None) return false;
    return calls_before_fault.fetch_sub(1) <= 0;
}

}  // namespace

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
    if (fault_now()) {
        errno = EIO;
        return -1;
    }
    return ::syscall(SYS_getrandom, buffer, length, flags);
}

extern "C" int RAND_bytes(unsigned char* buffer, int length) {
    if (fault.load() != RandomFault::None) {
        if (fault.load() == RandomFault::OutOfMemory) throw std::bad_alloc();
        return 0;
    }
    using Real = int (*)(unsigned char*, int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "RAND_bytes"));
    return real(buffer, length);
}

namespace oh::testing {
namespace {

class ScanExceptionTest : public CommandTest {
protected:
    void TearDown() override {
        fault = RandomFault::None;
        CommandTest::TearDown();
    }
};

// The status never stays at "scanning" once the scan is over, whichever event
// was being written when it broke off, and the lock is free again.
TEST_F(ScanExceptionTest, AThrowInsideAFullScanResetsTheStatusAndFreesTheLock) {
    struct Case {
        std::string name;
        RandomFault kind;
        int calls_before;  // ids handed out before the source fails
    };
    const std::vector<Case> cases = {
        {"the source fails at scan_started", RandomFault::Fails, 0},
        {"the source fails at the alert", RandomFault::Fails, 1},
        {"no memory at scan_started", RandomFault::OutOfMemory, 0},
        {"no memory at the alert", RandomFault::OutOfMemory, 1},
    };
    const fs::path tree = make_tree("tree", {{"a.txt", "one"}});
    protect(tree);
    ok("scan_integrity");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(tree / "a.txt", c.name);  // so the scan writes an alert after its first event
        calls_before_fault = c.calls_before;
        fault = c.kind;
        EXPECT_EQ(run("scan_integrity"), CommandReply::failure("Command scan_integrity failed unexpectedly"));
        fault = RandomFault::None;

        EXPECT_EQ(state().integrity_status, IntegrityStatus::Unknown);
        nlohmann::json initialized = ok("initialize");
        EXPECT_EQ(initialized["state"]["integrity_status"], "unknown") << initialized.dump();
        // Held by nothing: another scan runs and decides the status.
        EXPECT_TRUE(run("scan_integrity").ok);
        EXPECT_NE(state().integrity_status, IntegrityStatus::Scanning);
    }
}

}  // namespace
}  // namespace oh::testing
