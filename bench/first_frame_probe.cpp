// Preloaded into a program by bench_startwatch: writes one byte to the descriptor named
// by FIRST_FRAME_FD when the program hands its first frame to the window system, then
// lets the frame go on as usual.
#include <QBackingStore>

#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

void QBackingStore::flush(const QRegion& region, QWindow* window, const QPoint& offset)
{
    using Flush = void (*)(QBackingStore*, const QRegion&, QWindow*, const QPoint&);
    static const auto real = reinterpret_cast<Flush>(dlsym(RTLD_NEXT, "_ZN13QBackingStore5flushERK7QRegionP7QWindowRK6QPoint"));
    static bool told = false;
    if (const char* fd = std::getenv("FIRST_FRAME_FD"); fd && !std::exchange(told, true))
        (void)!::write(std::atoi(fd), "f", 1);
    real(this, region, window, offset);
}
