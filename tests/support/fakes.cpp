// The fakes of the in-process tests: the moving clock, the scripted keyboard, the recording
// link and its drivers, the shell, the console, the time-slice release and the assembled test
// platform over a scratch directory. Used by every in-process test.
#include "tests/support/fakes.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace zel::test {

// --- ScriptedKeyboard ---

void ScriptedKeyboard::Type(std::string_view text) {
    for (unsigned char ch : text) Press(BiosKey{ch, 0, false});
}

// Tick 0 makes the key due at once, but it still waits behind whatever was queued before it.
void ScriptedKeyboard::Press(BiosKey key) { keys.push_back({0, key}); }
void ScriptedKeyboard::PressAlt(std::uint8_t scan) { Press(BiosKey{0, scan, true}); }
void ScriptedKeyboard::PressExtended(std::uint8_t scan) { Press(BiosKey{0, scan, false}); }
// Keys stay in the order of the calls, not of their ticks: after PressAt(100, a) and Press(b), b
// cannot be read until tick 100 has come and a is taken.
void ScriptedKeyboard::PressAt(std::uint32_t tick, BiosKey key) { keys.push_back({tick, key}); }

void ScriptedKeyboard::At(std::uint32_t tick, std::function<void()> action) {
    actions.emplace_back(tick, std::move(action));
}

// Due actions run in the order they were added. Each is moved out and erased before the call,
// because it may itself add actions or peek at the keyboard, and must not run twice. The index
// stays put after an erase, since the next action has slid into that place.
void ScriptedKeyboard::RunDueActions() {
    for (std::size_t i = 0; i < actions.size();) {
        if (clock.ticks >= actions[i].first) {
            auto action = std::move(actions[i].second);
            actions.erase(actions.begin() + static_cast<std::ptrdiff_t>(i));
            action();
        } else {
            ++i;
        }
    }
}

// Running the actions first lets a key pressed by a due action be seen in the same call.
std::optional<BiosKey> ScriptedKeyboard::Peek() {
    RunDueActions();
    if (keys.empty() || keys.front().tick > clock.ticks) return std::nullopt;
    return keys.front().key;
}

std::optional<BiosKey> ScriptedKeyboard::Take() {
    auto key = Peek();
    if (key) keys.pop_front();
    return key;
}

// Counts only ticks still ahead, so a caller may subtract the current tick without wrapping. The
// front key alone matters, as no later key can be taken before it.
std::optional<std::uint32_t> ScriptedKeyboard::NextEventTick() const {
    std::optional<std::uint32_t> next;
    const auto consider = [&](std::uint32_t tick) {
        if (tick > clock.ticks && (!next || tick < *next)) next = tick;
    };
    if (!keys.empty()) consider(keys.front().tick);
    for (const auto& action : actions) consider(action.first);
    return next;
}

// --- SleepingTimeSlice ---

void SleepingTimeSlice::Release(const WakeConditions& wake) {
    ++releases;
    sending.push_back(wake.sending);
    if (beforeEachRelease) beforeEachRelease();
    const std::uint32_t before = clock.ticks;
    // A key already waiting ends the release with no time passed.
    if (!keyboard.Peek()) {
        if (!wake.wakeTick || wakeEveryTick) {
            clock.Advance(1);
        } else {
            // As the platform reads it: a tick up to half a day back has been reached already.
            std::uint32_t ahead = (*wake.wakeTick % kTicksPerDay + kTicksPerDay - clock.ticks) %
                                  kTicksPerDay;
            if (ahead > kTicksPerDay / 2) ahead = 0;
            // A scripted event cuts the sleep short: at tick 100 with a wake tick of 150 and a key
            // due at 120, the clock moves 20, not 50.
            if (const auto event = keyboard.NextEventTick()) {
                ahead = std::min(ahead, *event - clock.ticks);
            }
            if (ahead > 0) clock.Advance(ahead);
        }
        // What was due by the wake (a dropped line, a caller's bytes) is there when the door
        // looks, as an event that ends a real release is.
        keyboard.Peek();
    }
    if (whileAsleep) whileAsleep();
    wakes.push_back(clock.ticks);
    releasesInPlace = clock.ticks == before ? releasesInPlace + 1 : 0;
    // Turns a loop that waits without letting the clock move into a failed test instead of a hang;
    // one release that moves the clock restarts the count.
    if (releasesInPlace > 10000) throw std::logic_error("the door releases with no time passing");
}

// --- BytesReader ---

std::size_t BytesReader::Read(char* buffer, std::size_t size) {
    // A non-zero `piece` forces short reads: 7 bytes with a piece of 3 arrive as 3, 3, 1 and then
    // 0 for the end.
    const std::size_t got = ReadAt(next, buffer, piece == 0 ? size : std::min(size, piece));
    next += got;
    return got;
}

std::size_t BytesReader::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) {
    // Must come before the subtraction below, which would wrap for an offset past the end.
    if (offset >= bytes.size()) return 0;
    const std::size_t count = std::min<std::size_t>(size, bytes.size() - offset);
    std::copy_n(bytes.data() + offset, count, buffer);
    return count;
}

// --- RecordingLink ---

std::string RecordingLink::TakeSent() {
    std::string fresh = sent.substr(taken);
    taken = sent.size();
    return fresh;
}

std::size_t RecordingLink::Offer(std::string_view text) {
    // This local hides the member that TakeSent keeps its place in, which is left alone here. With
    // a room of 5, an offer of 8 sends 5, and the next sends nothing and records no call until
    // room is given again.
    const std::size_t taken = room ? std::min(*room, text.size()) : text.size();
    if (room) *room -= taken;
    if (taken > 0) Send(text.substr(0, taken));
    return taken;
}

void RecordingLink::Send(std::string_view text) {
    sent.append(text);
    calls.push_back({"send", std::string(text)});
    // The hook gets everything sent so far, not just this piece.
    if (afterSend) afterSend(sent);
}

// Takes one snapshot each time `lookDue` is set; with `looksAtFlush`, bytes or a carrier loss that
// come later stay unseen until the next one.
void RecordingLink::Look() {
    if (!lookDue) return;
    lookDue = false;
    bytesSeen = inbound.size();
    lostSeen = carrierLost;
}

std::int16_t RecordingLink::CarrierLost() {
    if (!looksAtFlush) return carrierLost ? lostAnswer : 0;
    Look();
    return lostSeen ? lostAnswer : 0;
}

std::int16_t RecordingLink::CharWaiting() {
    if (!looksAtFlush) return inbound.empty() ? 0 : waitingAnswer;
    Look();
    return bytesSeen > 0 ? waitingAnswer : 0;
}

void RecordingLink::SetDtr(int state) {
    dtr = state;
    calls.push_back({"dtr", std::to_string(state)});
}

std::int16_t RecordingLink::ReadChar() {
    // An empty queue reads like a NUL byte, so only CharWaiting tells them apart.
    if (inbound.empty()) return 0;
    const std::uint8_t ch = inbound.front();
    inbound.pop_front();
    if (bytesSeen > 0) --bytesSeen;
    return ch;
}

void RecordingLink::PurgeInput() {
    inbound.clear();
    bytesSeen = 0;
    calls.push_back({"purgeIn", ""});
}

void RecordingLink::Close() {
    closed = true;
    calls.push_back({"close", ""});
}

// The port is noted even when the open is refused. `link` does not own the object: it is good only
// while the caller keeps the returned pointer.
std::unique_ptr<Link> RecordingLinkDrivers::OpenFossil(int port) {
    fossilPort = port;
    if (!fossilAnswers) return nullptr;
    auto made = std::make_unique<RecordingLink>();
    made->waitingAnswer = 256;
    made->lostAnswer = 128;
    link = made.get();
    return made;
}

std::unique_ptr<Link> RecordingLinkDrivers::OpenUart(int portNumber, int irq, int flowControl) {
    uartPort = portNumber;
    uartIrq = irq;
    uartFlow = flowControl;
    auto made = std::make_unique<RecordingLink>();
    link = made.get();
    return made;
}

// --- FakeShell ---

void FakeShell::RunInteractive() {
    // Counted before the failure, so a failed start is a run too.
    ++runs;
    if (fails) throw FileError(ErrorCode::fileNotFound, "/bin/sh", "cannot start the shell");
    if (during) during();
    screen.SetCursor(leaveCursorRow, leaveCursorCol);
}

// --- ScratchDir ---

ScratchDir::ScratchDir() {
    std::random_device random;
    const auto tmp = std::filesystem::temp_directory_path();
    for (;;) {
        dir = tmp / ("zelgarth-test-" + std::to_string(random()));
        // False means the name is already there, so another is tried; other errors throw and end
        // the loop.
        if (std::filesystem::create_directory(dir)) break;
    }
}

ScratchDir::~ScratchDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void ScratchDir::Write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string.
std::string ScratchDir::Read(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ScratchDir::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no set order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

void CopyDemo(const ScratchDir& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(ZEL_SOURCE_DIR "/demo")) {
        std::filesystem::copy_file(entry.path(), dir.path() / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

// `scratch` has to be declared before `files`, which takes its path.
TestPlatform::TestPlatform() : files(scratch.path().string()) {}

// Rows count from 1 here, and columns too in AttrAt, while the screen counts from 0. The text
// keeps its full width, trailing blanks included.
std::string RowText(const TextScreen& screen, int row) {
    std::string text;
    for (int col = 0; col < TextScreen::kCols; ++col) {
        text.push_back(static_cast<char>(screen.At(row - 1, col).ch));
    }
    return text;
}

std::uint8_t AttrAt(const TextScreen& screen, int row, int col) {
    return screen.At(row - 1, col - 1).attr;
}

std::vector<std::string> RecordingLog::With(std::string_view text) const {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) found.push_back(line);
    }
    return found;
}

}  // namespace zel::test
