#include "platform/linux/timeslice.h"

#include <poll.h>

#include <ctime>

namespace zel {

void PollingTimeSlice::Release(int linkHandle, int outputHandle) {
    // The door is about to wait: what it drew must be on the sysop's screen now, not 30 ms on.
    console.Paint(true);
    // A key the keyboard has read already would not wake the poll.
    if (keyboard.Peek()) return;

    pollfd handles[3];
    nfds_t count = 0;
    const int keyboardHandle = keyboard.PollHandle();
    for (int fd : {keyboardHandle, linkHandle}) {
        if (fd >= 0) handles[count++] = pollfd{fd, POLLIN, 0};
    }
    if (outputHandle >= 0) handles[count++] = pollfd{outputHandle, POLLOUT, 0};
    const std::uint64_t wait = clock.NanosecondsToNextTick();
    const timespec timeout{static_cast<time_t>(wait / 1000000000ULL),
                           static_cast<long>(wait % 1000000000ULL)};
    // A signal (an end request, a resize) ends the wait at once with EINTR; the door's next
    // pass sees what it brought. Hang-ups and errors on a handle also end it.
    if (ppoll(handles, count, &timeout, nullptr) <= 0) return;
    const bool keyboardGone = keyboardHandle >= 0 && keyboardHandle != linkHandle &&
                              (handles[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (keyboardGone && terminal) terminal->End();
}

}  // namespace zel
