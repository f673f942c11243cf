#pragma once

#include <cstddef>

namespace kit {

// A buffer of tens of megabytes reserved at once (a read's punches, the
// table they come from) is backed by 4 KiB pages that the kernel faults in
// one by one as it is first written, and on a virtual machine that can cost
// more than the work written into it. adviseHugePages asks the kernel to
// back the whole 2 MiB stretches of such a fresh, still untouched buffer
// with huge pages instead. It is a hint: contents are not affected, small
// buffers are left alone, and where huge pages are not available (or off
// Linux) nothing happens.
void adviseHugePages(const void* start, std::size_t bytes);

// Reserves room for `count` elements and gives the fresh storage the hint.
template <typename Container> void reserveLarge(Container& container, std::size_t count) {
    const bool fresh = static_cast<std::size_t>(container.capacity()) < count;
    container.reserve(static_cast<decltype(container.capacity())>(count));
    if (fresh) {
        adviseHugePages(container.data(), container.capacity() * sizeof(*container.data()));
    }
}

} // namespace kit
