// The sessions of a database as the use registry lists them: who has it open
// since when, and who holds or waits for its write lock since when, across
// processes, through transactions, a crash and the idle limit.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "EngineTestSupport.h"
#include "files/SessionRecord.h"

namespace talveron::engine::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;
using Sessions = std::vector<SessionInfo>;

// Reads this machine's host name so it can be compared with the host a session records. The buffer
// starts zeroed and gethostname gets one byte less than its size, so the last byte stays a
// terminator even when the name is cut.
std::string hostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// Counts the listed sessions in one write-lock state. The tests use it both as a polling condition
// and to require exactly one holder or waiter.
std::size_t countIn(const Sessions& sessions, WriteLockState state) {
    return static_cast<std::size_t>(
        std::count_if(sessions.begin(), sessions.end(),
                      [&](const SessionInfo& s) { return s.writeLock == state; }));
}

// Returns a pointer into `sessions` to the first entry that `which` accepts, or null when none
// does. The pointer is valid only while that vector lives unchanged, so callers keep the vector in
// a named local.
const SessionInfo* find(const Sessions& sessions,
                        const std::function<bool(const SessionInfo&)>& which) {
    const auto found = std::find_if(sessions.begin(), sessions.end(), which);
    return found == sessions.end() ? nullptr : &*found;
}

// This process's session that did not ask.
const SessionInfo* otherOfThisProcess(const Sessions& sessions) {
    // Matches on this process's id with the current flag false. With an observer and one worker
    // open here, this picks the worker. With more such sessions, it returns whichever is listed
    // first.
    return find(sessions,
                [](const SessionInfo& s) { return s.processId == ::getpid() && !s.current; });
}

// Each test gets a fresh folder and suite. SetUp creates table Items with the single row (Id 1,
// Amount 0) that the tests' writers change, and the amounts the tests check are counted from that
// 0.
class SessionListTest : public ::testing::Test {
protected:
    // `setup` is a local, so its session closes when SetUp returns. No setup session is left to
    // appear in the listings, whose sizes the tests check exactly (3, then 1).
    void SetUp() override {
        Database setup = open();
        setup.execute(
            "CREATE TABLE Items (Id INTEGER PRIMARY KEY, Amount INTEGER NOT NULL);"
            "INSERT INTO Items VALUES (1, 0);");
    }

    // Every session in these tests logs in as Admin, which is why listed entries are expected to
    // carry account "Admin".
    Database open(OpenOptions options = {}) {
        return Database::open(suite.databasePath, suite.as("Admin"), options);
    }

    // A new process whose session runs `sql` and stays open.
    std::vector<std::string> childRunning(const std::string& sql) const {
        // The entries follow engine_sql_child's usage line: workgroup, database, user Admin, an
        // empty password, option h, and a busy timeout of 5000 ms. Option h keeps the session open
        // after `sql` runs. The SQL given here begins a transaction with no COMMIT, so the child's
        // write lock stays until it is finished.
        return {suite.workgroupPath.string(),
                suite.databasePath.string(),
                "Admin",
                "",
                "h",
                "5000",
                sql};
    }

    // Reads Amount of row 1. It uses EXPECT_TRUE because gtest's ASSERT macros can only appear in
    // functions returning void.
    static std::int64_t amount(Database& db) {
        auto select = db.prepare("SELECT Amount FROM Items WHERE Id = 1");
        EXPECT_TRUE(select.step());
        return select.columnInteger(0);
    }

    // Reads the sessions until `done` holds for them, for at most half a
    // minute; the last reading.
    static Sessions listingWhen(const Database& observer,
                                const std::function<bool(const Sessions&)>& done) {
        // steady_clock keeps the 30 s bound apart from wall-clock changes. At 20 ms per poll, that
        // is at most about 1500 readings.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        Sessions sessions = observer.sessions();
        while (!done(sessions) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            sessions = observer.sessions();
        }
        // Returns the last reading even when `done` never held, so callers check the condition
        // again with their own assertions.
        return sessions;
    }

    // `folder` is declared before `suite`, so it is constructed first and destroyed last, and
    // `suite` is built from an existing folder.
    TempFolder folder;
    Suite suite{folder};
};

TEST_F(SessionListTest, SessionsOfOtherProcessesHoldingAndWaitingForTheWriteLockAreListed) {
    // Floored to whole milliseconds so a `since` stored at millisecond precision cannot compare
    // earlier than this start.
    const auto before = std::chrono::floor<std::chrono::milliseconds>(Clock::now());
    Database observer = open();
    HoldingChild holder(childRunning("BEGIN; UPDATE Items SET Amount = 1 WHERE Id = 1"), false);
    // A result of 0 means the child logged in and ran its BEGIN and UPDATE without an engine
    // error. It now holds the write lock and keeps its session open.
    ASSERT_EQ(holder.result(), 0);

    // -100 marks that the waiter thread never stored a result.
    int waited = -100;
    // The second writer runs in its own process from a thread because the call returns only with
    // that process's result. That result can only come after the holder lets go. Its 30 s busy
    // timeout covers the 30 s polling wait below.
    std::jthread waiter([&] {
        waited = sqlInNewProcess(suite, "Admin", "", "UPDATE Items SET Amount = Amount + 10", 30s);
    });
    // Polls until the waiter shows as Waiting. Then three sessions are expected: the observer, the
    // holder and the waiter.
    const Sessions listed = listingWhen(
        observer, [](const Sessions& s) { return countIn(s, WriteLockState::Waiting) == 1; });
    // Taken after the listing, so every recorded time must be at or before it.
    const auto now = Clock::now();
    ASSERT_EQ(listed.size(), 3u);

    const SessionInfo* holding =
        find(listed, [&](const SessionInfo& s) { return s.processId == holder.pid(); });
    ASSERT_NE(holding, nullptr);
    EXPECT_EQ(holding->account, "Admin");
    EXPECT_EQ(holding->host, hostName());
    EXPECT_FALSE(holding->exclusive);
    EXPECT_FALSE(holding->current);
    EXPECT_EQ(holding->writeLock, WriteLockState::Holding);
    EXPECT_LE(before, holding->since);
    // The holder opened its session before it wrote, so its session time cannot be after its lock
    // time.
    EXPECT_LE(holding->since, holding->writeLockSince);
    EXPECT_LE(holding->writeLockSince, now);

    const SessionInfo* waiting =
        find(listed, [](const SessionInfo& s) { return s.writeLock == WriteLockState::Waiting; });
    ASSERT_NE(waiting, nullptr);
    EXPECT_NE(waiting->processId, holder.pid());
    EXPECT_NE(waiting->processId, ::getpid());
    // The waiter asked only after the holder had the lock, so its waiting time cannot be earlier
    // than the holder's lock time.
    EXPECT_LE(holding->writeLockSince, waiting->writeLockSince);

    const SessionInfo* self = find(listed, [](const SessionInfo& s) { return s.current; });
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->processId, ::getpid());
    EXPECT_EQ(self->writeLock, WriteLockState::None);

    holder.finish();  // its session closes, and its transaction is rolled back
    waiter.join();
    EXPECT_EQ(waited, 0);
    // After the join both child sessions have closed, so only the observer remains listed.
    const Sessions after = observer.sessions();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(after[0].current);
    // 10 rather than 11 shows the holder's change to 1 was rolled back before the waiter added 10
    // to 0.
    EXPECT_EQ(amount(observer), 10);
}

TEST_F(SessionListTest, TheListFollowsASessionThroughItsTransactions) {
    Database observer = open();
    Database worker = open();
    // Reads the worker's entry through the observer. If the entry is missing, it records a failure
    // and returns Waiting, a state no check in this test expects, so every later comparison fails
    // too.
    const auto stateOfWorker = [&] {
        const Sessions listed = observer.sessions();
        const SessionInfo* entry = otherOfThisProcess(listed);
        EXPECT_NE(entry, nullptr);
        return entry != nullptr ? std::pair(entry->writeLock, entry->writeLockSince)
                                : std::pair(WriteLockState::Waiting, Clock::time_point{});
    };
    EXPECT_EQ(stateOfWorker().first, WriteLockState::None);

    worker.begin();
    EXPECT_EQ(stateOfWorker().first, WriteLockState::None) << "no lock before the first write";
    // Floored to milliseconds for the same reason as in the first test.
    const auto beforeWrite = std::chrono::floor<std::chrono::milliseconds>(Clock::now());
    worker.execute("UPDATE Items SET Amount = 1");
    const auto [held, heldSince] = stateOfWorker();
    EXPECT_EQ(held, WriteLockState::Holding);
    EXPECT_LE(beforeWrite, heldSince);
    // With 5 ms between writes, a second write that restamped the lock time would show a later
    // time than `heldSince`.
    std::this_thread::sleep_for(5ms);
    worker.execute("UPDATE Items SET Amount = 2");
    EXPECT_EQ(stateOfWorker(), std::pair(WriteLockState::Holding, heldSince))
        << "held since the first write";
    worker.commit();
    EXPECT_EQ(stateOfWorker().first, WriteLockState::None);

    struct Step {
        const char* sql;
        WriteLockState after;
    };
    // After the autocommit UPDATE, the listing shows None because the lock goes when the statement
    // ends. BEGIN EXCLUSIVE holds the lock before any write. The ROLLBACK undoes the insert of row
    // 2, and the UPDATE leaves Amount at 3.
    for (const Step& step :
         {Step{"BEGIN", WriteLockState::None},
          Step{"INSERT INTO Items VALUES (2, 0)", WriteLockState::Holding},
          Step{"ROLLBACK", WriteLockState::None},
          Step{"UPDATE Items SET Amount = 3", WriteLockState::None},
          Step{"BEGIN EXCLUSIVE", WriteLockState::Holding}, Step{"COMMIT", WriteLockState::None}}) {
        worker.execute(step.sql);
        EXPECT_EQ(stateOfWorker().first, step.after) << step.sql;
    }

    // Under Serializable, a read comes first and the lock appears only with the write. Reading 3
    // confirms the autocommit UPDATE from the step list was kept.
    worker.setIsolation(Isolation::Serializable);
    worker.begin();
    EXPECT_EQ(amount(worker), 3);
    worker.execute("UPDATE Items SET Amount = 4");
    EXPECT_EQ(stateOfWorker().first, WriteLockState::Holding);
    worker.rollback();
    EXPECT_EQ(stateOfWorker().first, WriteLockState::None);
}

TEST_F(SessionListTest, AnExclusiveSessionIsListedAsSuch) {
    // With an exclusive session no other can be open, so the listing holds only this one.
    Database exclusive = open({.exclusive = true});
    const Sessions listed = exclusive.sessions();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed[0].exclusive);
    EXPECT_TRUE(listed[0].current);
    EXPECT_EQ(listed[0].account, "Admin");
}

TEST_F(SessionListTest, AHolderWhoseProcessDiedIsNotListed) {
    Database observer = open();
    HoldingChild holder(childRunning("BEGIN; UPDATE Items SET Amount = 1"), false);
    ASSERT_EQ(holder.result(), 0);
    EXPECT_EQ(countIn(observer.sessions(), WriteLockState::Holding), 1u);
    holder.finish(true);  // gone without a rollback or a close
    // Right after the kill, the observer lists only itself: the dead holder's slot no longer
    // counts, with no waiting period.
    const Sessions after = observer.sessions();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(after[0].current);
    // A new process writes within a 5 s busy timeout, so the lock held by the dead process is
    // free.
    EXPECT_EQ(sqlInNewProcess(suite, "Admin", "", "UPDATE Items SET Amount = 5", 5s), 0);
}

TEST_F(SessionListTest, AWriteLockHeldIdlePastTheLimitIsReleasedAndNoLongerListed) {
    Database observer = open();
    // The limit is set through the observer's session, yet it ends the child's idle transaction,
    // as the checks below show.
    observer.setIdleLockLimit(1s);
    HoldingChild holder(childRunning("BEGIN; UPDATE Items SET Amount = 1"), false);
    ASSERT_EQ(holder.result(), 0);
    ASSERT_EQ(countIn(observer.sessions(), WriteLockState::Holding), 1u);

    // Polls for up to 30 s until no session holds the lock. With a 1 s limit, the holder should
    // drop well within that.
    const Sessions after = listingWhen(
        observer, [](const Sessions& s) { return countIn(s, WriteLockState::Holding) == 0; });
    EXPECT_EQ(countIn(after, WriteLockState::Holding), 0u);
    const SessionInfo* released =
        find(after, [&](const SessionInfo& s) { return s.processId == holder.pid(); });
    ASSERT_NE(released, nullptr) << "the session itself stays open";
    EXPECT_EQ(released->writeLock, WriteLockState::None);
    // With only a 100 ms busy timeout, this write succeeds only if the lock is already free rather
    // than freed later.
    EXPECT_EQ(sqlInNewProcess(suite, "Admin", "", "UPDATE Items SET Amount = Amount + 7", 100ms),
              0);
    // 7 = 0 + 7, because the holder's change to 1 was undone.
    EXPECT_EQ(amount(observer), 7);  // the idle transaction's change was undone
}

// A change the engine writes for the session (a setting, a grant) may wait
// for the write lock too; once it is done the session waits no more.
TEST_F(SessionListTest, AChangeThatWaitedForTheWriteLockLeavesNoWaitBehind) {
    Database observer = open();
    Database admin = open();
    // The 30 s busy timeout lets admin's setting change wait for the holder instead of failing at
    // once.
    admin.setBusyTimeout(30s);
    HoldingChild holder(childRunning("BEGIN; UPDATE Items SET Amount = 1"), false);
    ASSERT_EQ(holder.result(), 0);

    // Starts as InvalidArgument so that a thread that never stored its result fails the nullopt
    // check. errorOf yields nullopt when the call threw nothing.
    std::optional<ErrorCode> changed = ErrorCode::InvalidArgument;
    // Runs in a thread because setIdleLockLimit blocks while the child holds the write lock.
    std::jthread change([&] { changed = errorOf([&] { admin.setIdleLockLimit(5s); }); });
    // admin is this process's only non-current session while the observer lists, so
    // `otherOfThisProcess` is admin's entry.
    const Sessions waiting = listingWhen(observer, [](const Sessions& s) {
        const SessionInfo* other = otherOfThisProcess(s);
        return other != nullptr && other->writeLock == WriteLockState::Waiting;
    });
    ASSERT_NE(otherOfThisProcess(waiting), nullptr);
    EXPECT_EQ(otherOfThisProcess(waiting)->writeLock, WriteLockState::Waiting);

    holder.finish();
    change.join();
    // nullopt: the change went through once the holder finished.
    EXPECT_EQ(changed, std::nullopt);
    const Sessions after = observer.sessions();
    ASSERT_NE(otherOfThisProcess(after), nullptr);
    // Once the change is done, admin's entry no longer shows a wait.
    EXPECT_EQ(otherOfThisProcess(after)->writeLock, WriteLockState::None);
    // A fresh session reads 5 s, so the limit was stored in the database, not only in admin's
    // session.
    EXPECT_EQ(open().idleLockLimit(), 5s);
}

TEST_F(SessionListTest, TheIdleLimitIsAtMostADay) {
    Database admin = open();
    // One second above kMaxIdleLockLimit and any negative value are refused, while exactly
    // kMaxIdleLockLimit is accepted and stored.
    EXPECT_EQ(errorOf([&] { admin.setIdleLockLimit(kMaxIdleLockLimit + 1s); }),
              ErrorCode::InvalidArgument);
    EXPECT_EQ(errorOf([&] { admin.setIdleLockLimit(-1s); }), ErrorCode::InvalidArgument);
    admin.setIdleLockLimit(kMaxIdleLockLimit);
    EXPECT_EQ(open().idleLockLimit(), kMaxIdleLockLimit);
}

// The records themselves: what a session writes reads back whole, a record
// of an older version still names its session, and a slot caught in the
// middle of a change or left blank names nobody.
TEST(SessionRecordTest, RecordsReadBackAndDamagedOnesNameNobody) {
    using namespace registry;
    // Milliseconds since the epoch with a non-zero millisecond part (123), so a record that
    // dropped sub-second digits would fail the equality checks below.
    const auto opened = Clock::time_point(std::chrono::milliseconds(1'700'000'000'123));
    // The lock time is 2.5 s after opening, again with a fractional second.
    const auto taken = opened + 2500ms;
    // The slot is built without a lock state, then its state region is overwritten with a Holding
    // record.
    std::string slot = slotRecord("Clerk", "ledger", 4242, true, opened);
    ASSERT_EQ(slot.size(), kSlotSize);
    const StateRecord holding = stateRecord(WriteLockState::Holding, taken);
    slot.replace(kStateOffset, kStateSize, holding.data(), holding.size());
    const std::optional<SessionInfo> read = parseSlot(slot);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->account, "Clerk");
    EXPECT_EQ(read->host, "ledger");
    EXPECT_EQ(read->processId, 4242);
    EXPECT_TRUE(read->exclusive);
    EXPECT_EQ(read->since, opened);
    EXPECT_EQ(read->writeLock, WriteLockState::Holding);
    EXPECT_EQ(read->writeLockSince, taken);
    // The name has the form account@host (pid), the same form UseRegistryTest's me() builds.
    EXPECT_EQ(sessionName(*read), "Clerk@ledger (4242)");

    // A host name longer than the identity's room is cut; the rest stays.
    const std::optional<SessionInfo> longHost =
        parseSlot(slotRecord("Admin", std::string(400, 'h'), 7, false, opened));
    ASSERT_TRUE(longHost.has_value());
    // Process id and time still parse, so cutting the host does not shift later fields.
    EXPECT_EQ(longHost->processId, 7);
    EXPECT_EQ(longHost->since, opened);
    EXPECT_EQ(longHost->writeLock, WriteLockState::None);

    // A record in the older form has tab-separated account, host, pid and "shared", padded with
    // zero bytes to kSlotSize. Its state region is zeros, and it parses with lock state None.
    std::string older = "Admin\tledger\t99\tshared";
    older.resize(kSlotSize, '\0');
    const std::optional<SessionInfo> old = parseSlot(older);
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(sessionName(*old), "Admin@ledger (99)");
    EXPECT_EQ(old->writeLock, WriteLockState::None);

    // Builds a valid slot, then overwrites its state region with `state` padded with zero bytes to
    // kStateSize.
    const auto withState = [&](std::string state) {
        std::string damaged = slotRecord("Clerk", "ledger", 4242, false, opened);
        state.resize(kStateSize, '\0');
        return damaged.replace(kStateOffset, kStateSize, state);
    };
    // The cases are a blank slot, a cut state word, a time with a non-digit, "holding" with no
    // time, and an unknown state word. Each must yield no session rather than a partial one.
    for (const std::string& bad :
         {std::string(kSlotSize, '\0'), withState("hold"), withState("holding\t12x4"),
          withState("holding"), withState("locked\t1700000000000")}) {
        // On failure, the message shows the failing slot from its state region on.
        EXPECT_FALSE(parseSlot(bad).has_value()) << bad.substr(kStateOffset);
    }
}

}  // namespace
}  // namespace talveron::engine::test
