// The ring logs of older releases turned into text logs, with the messages
// of the event-text catalogue; the rings are written byte by byte here as
// the old release wrote them.
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "local_zone.h"
#include "sync_calls.h"
#include "vexa/migration.h"
#include "vexa/ringlog.h"
#include "vlibc/owner.h"

namespace {

using vexasim::Appliance;

// Builds ring logs byte by byte, runs the conversion on them in a simulated appliance and checks
// the text logs, the log messages and the files that remain. An Event passes through Body, which
// lays out fields and texts, then Record, which puts a length in front, then Ring, which adds the
// header with the head and tail offsets. The fixture writes the event catalogue beforehand,
// because the messages are filled in from it. The last tests call the record, message and time
// functions directly, without a ring. Numbers are stored low byte first: 0x0102 in two bytes is 02
// 01.
std::string Le(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        // The shift binds tighter than the mask. Bytes above the asked count are dropped, so a
        // two-byte size must stay below 65536.
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    }
    return out;
}

// The defaults give a 46-byte body: 22 bytes of fixed fields and 5 + 6 + 5 + 8 bytes of text.
struct Event {
    uint16_t severity = 1;
    uint32_t time = 1393669800; // 2014/03/01 10:30:00 UTC
    // Does not show in the converted line; the admin of the login message comes from params.
    std::string first = "admin";
    // Printed before the colon of the text line.
    std::string second = "SYSTEM";
    // The catalogue lists it in hex: 11100003 in section 11100000.
    uint32_t code = 0x11100003;
    std::string params[4] = {"admin", "10.0.0.2", "", ""};
};

// All sizes come before the first text, so a text is found only by adding up the sizes before it.
// Both loops must therefore keep the same parameter order.
std::string Body(const Event &e)
{
    std::string body = Le(e.severity, 2) + Le(e.time, 4) + Le(static_cast<uint32_t>(e.first.size()), 2) +
                       Le(static_cast<uint32_t>(e.second.size()), 2) + Le(e.code, 4);
    for (const std::string &p : e.params) {
        body += Le(static_cast<uint32_t>(p.size()), 2);
    }
    body += e.first + e.second;
    for (const std::string &p : e.params) {
        body += p;
    }
    return body;
}

// The length counts its own two bytes: a 46-byte body gets 48, and the next record starts 48 bytes
// after this one.
std::string Record(const std::string &body)
{
    return Le(static_cast<uint32_t>(body.size() + 2), 2) + body;
}

std::string Record(const Event &e)
{
    return Record(Body(e));
}

// The header (8 bytes the conversion does not read, head and tail), then
// the record area from offset 16.
std::string Ring(uint32_t head, uint32_t tail, const std::string &area)
{
    // Head and tail count from the start of the file, so a single 48-byte record has head 16 and
    // tail 64.
    return std::string(8, '\x7f') + Le(head, 4) + Le(tail, 4) + area;
}

// Holds a message with a third mark that the tests leave unfilled, and an event whose message is
// empty.
constexpr const char *kCatalogue = "[11100000]\n"
                                   "11100003=User [@1] logged in from [@2]\n"
                                   "11100004=Share @1 created on @2@3\n"
                                   "11100005=\n"
                                   "[11200000]\n"
                                   "11200001=Backup task @1 finished\n";

constexpr const char *kSysRing = "/var/log/vexasys.log";
constexpr const char *kSysText = "/var/log/vexalog/vexasys.log";

class RingLogTest : public ::testing::Test {
protected:
    // The members are constructed before this body runs, so the catalogue lands in this test's
    // appliance.
    RingLogTest()
    {
        Appliance::MakeDirs("/usr/vexa/vexasdk/texts/enu");
        Appliance::WriteFile("/usr/vexa/vexasdk/texts/enu/events", kCatalogue);
    }
    // Counts log lines, not occurrences: a line that holds the text twice adds 1.
    int Count(const std::string &text) const
    {
        int n = 0;
        for (const vexasim::LogLine &line : app.LogLines()) {
            n += line.message.find(text) != std::string::npos;
        }
        return n;
    }

    // The expected lines give times in UTC, so the zone is fixed for the test.
    migration_test::LocalZone zone_{"UTC0"};
    vexasim::Appliance app;
};

// A head above the tail means the ring wrapped: reading goes from the head to the end of the file,
// then from offset 16 to the tail.
TEST_F(RingLogTest, AWrappedRingBecomesTimeOrderedLines)
{
    Event oldest;
    Event middle;
    middle.time += 60;
    middle.severity = 3;
    middle.second = "SMB";
    middle.code = 0x11100004;
    middle.params[0] = "music";
    middle.params[1] = "volume1";
    Event newest;
    newest.time += 120;
    newest.severity = 2;
    newest.second = "BACKUP";
    newest.code = 0x11200001;
    newest.params[0] = "nightly";
    // The newest record was written at the start of the area after the
    // ring wrapped; the head points past it to the oldest, and the bytes
    // between are the rest of a record it overwrote.
    const std::string wrapped = Record(newest);
    const std::string stale = "\x05\x00garbage";
    // The newest record has two more text bytes than the default one, 50 in all, so the tail is
    // 66.
    const uint32_t tail = 16 + static_cast<uint32_t>(wrapped.size());
    const uint32_t head = tail + static_cast<uint32_t>(stale.size());
    Appliance::WriteFile(kSysRing, Ring(head, tail, wrapped + stale + Record(oldest) + Record(middle)));

    const std::string text = "info\t2014/03/01 10:30:00\tSYSTEM:\tUser [admin] logged in from [10.0.0.2]\n"
                             "err\t2014/03/01 10:31:00\tSMB:\tShare music created on volume1@3\n"
                             "warning\t2014/03/01 10:32:00\tBACKUP:\tBackup task nightly finished\n";
    // The second run finds no ring and must leave the text as it is, without adding the lines
    // again.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, UpdateLogToText());
        EXPECT_EQ(text, Appliance::ReadFile(kSysText)) << "run " << run;
        EXPECT_FALSE(Appliance::Exists(kSysRing));
    }
    // One message after two runs: the second run converted nothing.
    EXPECT_EQ(1, Count("Log Convert /var/log/vexasys.log to /var/log/vexalog/vexasys.log"));
    struct stat st = {};
    ASSERT_EQ(0, stat("/var/log/vexalog", &st));
    // The mask keeps the set-id and sticky bits in the comparison, so those must be clear as well.
    EXPECT_EQ(0700u, st.st_mode & 07777);
}

// One default event in each ring is enough here; the ring of vexasur is then replaced by an empty
// one whose area still holds a record that must not be read.
TEST_F(RingLogTest, RingsOfEveryLogAreConvertedAndRemoved)
{
    Event e;
    const char *names[] = {"vexasys", "vexaconn", "vexabackup", "vexacopy", "vexanetbkp", "vexasur"};
    for (const char *name : names) {
        const std::string record = Record(e);
        Appliance::WriteFile(std::string("/var/log/") + name + ".log",
                             Ring(16, 16 + static_cast<uint32_t>(record.size()), record));
    }
    // Head and tail equal: an empty ring, removed as well.
    Appliance::WriteFile("/var/log/vexasur.log", Ring(16, 16, Record(e)));
    ASSERT_EQ(0, UpdateLogToText());
    for (const char *name : names) {
        EXPECT_FALSE(Appliance::Exists(std::string("/var/log/") + name + ".log")) << name;
    }
    EXPECT_EQ("info\t2014/03/01 10:30:00\tSYSTEM:\tUser [admin] logged in from [10.0.0.2]\n",
              Appliance::ReadFile("/var/log/vexalog/vexanetbkp.log"));
    EXPECT_EQ("", Appliance::ReadFile("/var/log/vexalog/vexasur.log"));
    // Another file of the log folder is no ring of the old release.
    Appliance::WriteFile("/var/log/messages", "text\n");
    ASSERT_EQ(0, UpdateLogToText());
    EXPECT_EQ("text\n", Appliance::ReadFile("/var/log/messages"));
}

// The text logs are on the disk, by one sync, before the rings they were
// converted from go: at the sync every ring is still there.
TEST_F(RingLogTest, TheTextLogsAreSyncedOnceBeforeTheRingsGo)
{
    Event e;
    const std::string record = Record(e);
    for (const char *name : {"vexasys", "vexaconn"}) {
        Appliance::WriteFile(std::string("/var/log/") + name + ".log",
                             Ring(16, 16 + static_cast<uint32_t>(record.size()), record));
    }
    vexasim::SyncCalls calls;
    std::vector<std::string> seen;
    // Notes at a sync of kind S which rings still exist and how the text log of vexaconn begins.
    calls.onCall = [&seen](const vexasim::SyncCall &c) {
        if (c.kind == 'S') {
            seen.push_back(c.path + (Appliance::Exists("/var/log/vexasys.log") ? " sys" : "") +
                           (Appliance::Exists("/var/log/vexaconn.log") ? " conn" : "") + " " +
                           Appliance::ReadFile("/var/log/vexalog/vexaconn.log").substr(0, 4));
        }
    };
    ASSERT_EQ(0, UpdateLogToText());
    // One entry means one sync for both logs. It reads as the synced folder, both rings still
    // present, and a text log that already starts with its severity word.
    EXPECT_EQ(std::vector<std::string>{"/var/log/vexalog sys conn info"}, seen) << calls.Text();
    EXPECT_FALSE(Appliance::Exists("/var/log/vexasys.log"));
    EXPECT_FALSE(Appliance::Exists("/var/log/vexaconn.log"));
}

// A bad record is skipped by its length, so the good record behind it is still read.
TEST_F(RingLogTest, RecordsThatDoNotHoldTogetherGiveNoLine)
{
    Event good;
    Event overlong; // its texts run past the end of its body
    std::string bad = Body(overlong);
    // The sizes still promise 46 bytes while the body has 43. Record takes the length from the
    // shortened body, so the next record is found at the right place.
    bad.resize(bad.size() - 3);
    // The ten zero bytes are fewer than the 22 bytes of fixed fields.
    const std::string area = Record(bad) + Record(good) + Record(std::string(10, '\0')) + Record(good);
    Appliance::WriteFile(kSysRing, Ring(16, 16 + static_cast<uint32_t>(area.size()), area));
    ASSERT_EQ(0, UpdateLogToText());
    const std::string line = "info\t2014/03/01 10:30:00\tSYSTEM:\tUser [admin] logged in from [10.0.0.2]\n";
    EXPECT_EQ(line + line, Appliance::ReadFile(kSysText));
}

TEST_F(RingLogTest, TheRecordLengthsEndTheReading)
{
    Event e;
    const std::string one = Record(e);
    // With 48-byte records, the first two cases stop at offset 64, where the length 0 or 1 stands,
    // before the second record. The wrapped length cases have head 64 and tail 63: the record at
    // 64 is read, then the 0 or 1 at 112. After a 0 the reading goes on at 16, and that record
    // counts although it ends one byte past the tail; after a 1 it does not go on.
    struct Case {
        const char *name;
        std::string ring;
        int lines;
    } cases[] = {
        {.name = "length 0 ends the records",
         .ring = Ring(16, 16 + 2 * static_cast<uint32_t>(one.size()) + 2, one + Le(0, 2) + one),
         .lines = 1},
        {.name = "length 1 ends the records",
         .ring = Ring(16, 16 + 2 * static_cast<uint32_t>(one.size()) + 2, one + Le(1, 2) + one),
         .lines = 1},
        // Wrapped, a length 0 ends the older part only; a length 1 ends all.
        {.name = "wrapped, length 0 after the head",
         .ring = Ring(16 + static_cast<uint32_t>(one.size()), 16 + static_cast<uint32_t>(one.size()) - 1,
                      one + one + Le(0, 2) + one),
         .lines = 2},
        {.name = "wrapped, length 1 after the head",
         .ring = Ring(16 + static_cast<uint32_t>(one.size()), 16 + static_cast<uint32_t>(one.size()) - 1,
                      one + one + Le(1, 2) + one),
         .lines = 1},
        {.name = "wrapped, tail at the start of the area",
         .ring = Ring(16 + static_cast<uint32_t>(one.size()), 16, one + one),
         .lines = 1},
        {.name = "a record cut short by the end of the file",
         .ring = Ring(16, 1000, one + one.substr(0, one.size() - 1)),
         .lines = 1},
        {.name = "no header", .ring = std::string(12, '\0'), .lines = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The conversion adds to an existing text log, so the lines of the case before would be
        // counted again.
        unlink(kSysText);
        Appliance::WriteFile(kSysRing, c.ring);
        ASSERT_EQ(0, UpdateLogToText());
        std::string expected;
        for (int i = 0; i < c.lines; ++i) {
            expected += "info\t2014/03/01 10:30:00\tSYSTEM:\tUser [admin] logged in from [10.0.0.2]\n";
        }
        EXPECT_EQ(expected, Appliance::ReadFile(kSysText));
        // The ring goes even when it gave no line, as with the 12-byte file that is shorter than a
        // header.
        EXPECT_FALSE(Appliance::Exists(kSysRing));
    }
}

// The text log is appended to, not written anew, so the lines of the first ring stay in front.
TEST_F(RingLogTest, ARingWrittenAgainAfterTheConversionIsAddedToTheText)
{
    Event first;
    std::string area = Record(first);
    Appliance::WriteFile(kSysRing, Ring(16, 16 + static_cast<uint32_t>(area.size()), area));
    ASSERT_EQ(0, UpdateLogToText());

    // The old release, still running after a normal update's conversion,
    // starts a new ring; the next boot's run converts it too.
    Event later;
    later.time += 3600;
    later.params[0] = "bob";
    area = Record(later);
    Appliance::WriteFile(kSysRing, Ring(16, 16 + static_cast<uint32_t>(area.size()), area));
    ASSERT_EQ(0, UpdateLogToText());
    EXPECT_EQ("info\t2014/03/01 10:30:00\tSYSTEM:\tUser [admin] logged in from [10.0.0.2]\n"
              "info\t2014/03/01 11:30:00\tSYSTEM:\tUser [bob] logged in from [10.0.0.2]\n",
              Appliance::ReadFile(kSysText));
}

TEST_F(RingLogTest, ARingThatCannotBeConvertedIsKeptForTheNextRun)
{
    Event e;
    const std::string area = Record(e);
    const std::string ring = Ring(16, 16 + static_cast<uint32_t>(area.size()), area);
    Appliance::WriteFile(kSysRing, ring);
    Appliance::MakeDirs(kSysText); // a folder where the text log belongs
    EXPECT_EQ(-1, UpdateLogToText());
    // 21 is EISDIR, the error for opening a folder for writing.
    EXPECT_TRUE(app.Logged("output log file open failed [21]"));
    EXPECT_EQ(ring, Appliance::ReadFile(kSysRing));

    // With the folder out of the way the same ring is converted, so the failed run lost nothing.
    rmdir(kSysText);
    ASSERT_EQ(0, UpdateLogToText());
    EXPECT_FALSE(Appliance::Exists(kSysRing));

    // No text log folder can be made: nothing is converted.
    std::filesystem::remove_all("/var/log/vexalog");
    Appliance::WriteFile("/var/log/vexalog", "a file\n");
    Appliance::WriteFile(kSysRing, ring);
    EXPECT_EQ(-1, UpdateLogToText());
    EXPECT_EQ(ring, Appliance::ReadFile(kSysRing));
}

// ---- the record line and the catalogue ----

std::string LineOf(const std::string &body)
{
    // Allocated by the memory stream and freed here once the line is copied.
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(0, LogRecordToText(out, body.data(), static_cast<int>(body.size())));
    // Text and size are certain only after the stream is flushed or closed, so this comes before
    // they are read.
    fclose(out);
    std::string line(text, size);
    free(text);
    return line;
}

TEST_F(RingLogTest, SeverityWords)
{
    // Only 2 and 3 have words of their own here; 0 and 7 fall back to info.
    struct Case {
        uint16_t severity;
        const char *word;
    } cases[] = {{3, "err"}, {2, "warning"}, {1, "info"}, {0, "info"}, {7, "info"}};
    for (const Case &c : cases) {
        Event e;
        e.severity = c.severity;
        EXPECT_EQ(std::string(c.word) + "\t2014/03/01 10:30:00\tSYSTEM:\tUser [admin] logged in from [10.0.0.2]\n",
                  LineOf(Body(e)))
            << c.severity;
    }
}

TEST_F(RingLogTest, ARecordTooShortForAnyFieldGivesNoLine)
{
    const std::string body = Body(Event{});
    // Cuts below 22 bytes break the fixed fields, later ones the texts. Even one missing byte
    // drops the whole line.
    for (size_t cut = 0; cut < body.size(); ++cut) {
        EXPECT_EQ("", LineOf(body.substr(0, cut))) << cut;
    }
    // Without a stream to write to, a good record still returns 0.
    EXPECT_EQ(0, LogRecordToText(nullptr, body.data(), static_cast<int>(body.size())));
}

TEST_F(RingLogTest, ParameterMarksAreFilledWithTheParametersGiven)
{
    // An empty parameter counts as not given, so its mark stays in the message. In the third case
    // z is the fourth parameter and the message has no @4, so it does not show.
    struct Case {
        const char *name;
        unsigned long code;
        const char *params[4];
        const char *text; // nullptr: no message
    } cases[] = {
        {.name = "both marks",
         .code = 0x11100003,
         .params = {"admin", "10.0.0.2", "", ""},
         .text = "User [admin] logged in from [10.0.0.2]"},
        {.name = "empty first parameter keeps its mark",
         .code = 0x11100003,
         .params = {"", "10.0.0.2", "", ""},
         .text = "User [@1] logged in from [10.0.0.2]"},
        {.name = "mark without a parameter of that number",
         .code = 0x11100004,
         .params = {"a", "b", "", "z"},
         .text = "Share a created on b@3"},
        {.name = "empty message", .code = 0x11100005, .params = {"a", "", "", ""}, .text = nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const vlibc::UniqueMalloc<char> text(
            VEXAEventTextGet(c.code, "enu", c.params[0], c.params[1], c.params[2], c.params[3]));
        if (c.text) {
            ASSERT_TRUE(text);
            EXPECT_STREQ(c.text, text.get());
        } else {
            EXPECT_FALSE(text);
        }
    }
}

// A miss logs its message on the first lookup only. The section searched is the event code with
// its low digits zero: 11100099 is looked for in 11100000.
TEST_F(RingLogTest, AMissingEventIsLookedUpOnce)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(nullptr, VEXAEventTextGet(0x11100099, "enu", "", "", "", ""));
    }
    EXPECT_EQ(1, Count("event 11100099 not found in 11100000"));

    // A section the catalogue lacks is reported once per event, too.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(nullptr, VEXAEventTextGet(0x19900001, "enu", "", "", "", ""));
    }
    EXPECT_EQ(1, Count("section 19900000 not found in /usr/vexa/vexasdk/texts/enu/events"));

    // The miss is remembered, even once the catalogue has the event.
    Appliance::WriteFile("/usr/vexa/vexasdk/texts/enu/events", std::string(kCatalogue) + "[11300000]\n11300001=new\n");
    EXPECT_EQ(nullptr, VEXAEventTextGet(0x19900001, "enu", "", "", "", ""));
    // An event not asked for before is looked up in the catalogue as it now stands.
    const vlibc::UniqueMalloc<char> added(VEXAEventTextGet(0x11300001, "enu", "", "", "", ""));
    ASSERT_TRUE(added);
    EXPECT_STREQ("new", added.get());
}

TEST_F(RingLogTest, EventTimeIsLocalTime)
{
    EXPECT_STREQ("2014/03/01 10:30:00", VEXAEventTimeFormat(1393669800));
    // POSIX zones count westward, so CET-1 is one hour ahead of UTC and 10:30 becomes 11:30.
    setenv("TZ", "CET-1", 1);
    // Makes the C library take up the changed TZ.
    tzset();
    EXPECT_STREQ("2014/03/01 11:30:00", VEXAEventTimeFormat(1393669800));
}

} // namespace
