// Runs a program on an X server and tells how long it took to show its window: the
// milliseconds from exec to the server mapping the window and to the program handing
// over its first frame (told by the preloaded first-frame probe), and the program's
// peak memory then. With --shot it also keeps the window's pixels and its icon
// property, to compare the window as shown before and after a change, byte for byte.
//
//   bench_startwatch PROBE.so [--shot FILE.ppm] [--icon FILE] [--wait MS] -- PROGRAM ARGS...
//
// The program is killed once it has been measured. Nothing else may map a window
// on that server meanwhile: the first window mapped at the top is taken as its own.
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
Owned<Reply> owned(Reply* reply)
{
    return {reply, &std::free};
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

long peakMemoryKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The window's pixels as the screen shows them, as a binary PPM.
bool writeShot(xcb_connection_t* connection, xcb_screen_t* screen, xcb_window_t window, const char* path)
{
    const auto geometry = owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry)
        return false;
    const auto image = owned(xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, geometry->x, geometry->y,
                      geometry->width, geometry->height, ~0u),
        nullptr));
    if (!image || image->depth != 24)
        return false;
    const uint8_t* pixels = xcb_get_image_data(image.get());
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << geometry->width << ' ' << geometry->height << "\n255\n";
    for (int i = 0; i < geometry->width * geometry->height; ++i) {
        const uint8_t* bgrx = pixels + 4 * i;
        out.put(char(bgrx[2])).put(char(bgrx[1])).put(char(bgrx[0]));
    }
    return bool(out);
}

// The icon the window gives its desktop (every size), from the window or, under a
// window manager that framed it, from the window inside the frame.
bool writeIcon(xcb_connection_t* connection, xcb_window_t window, const char* path)
{
    const xcb_atom_t netWmIcon = atom(connection, "_NET_WM_ICON");
    std::vector<xcb_window_t> candidates{window};
    for (size_t i = 0; i < candidates.size(); ++i) {
        const auto property = owned(xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, candidates[i], netWmIcon, XCB_ATOM_CARDINAL, 0, 64 * 1024 * 1024),
            nullptr));
        if (property && property->format == 32) {
            std::ofstream out(path, std::ios::binary);
            out.write(static_cast<const char*>(xcb_get_property_value(property.get())),
                      xcb_get_property_value_length(property.get()));
            return bool(out);
        }
        const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, candidates[i]), nullptr));
        if (tree)
            candidates.insert(candidates.end(), xcb_query_tree_children(tree.get()),
                              xcb_query_tree_children(tree.get()) + xcb_query_tree_children_length(tree.get()));
    }
    return false;
}

int usage()
{
    std::fputs("usage: bench_startwatch PROBE.so [--shot FILE.ppm] [--icon FILE] [--wait MS] -- PROGRAM ARGS...\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    const char* shotPath = nullptr;
    const char* iconPath = nullptr;
    int waitMs = 2000;
    if (argc < 2)
        return usage();
    const char* probe = argv[1];
    int i = 2;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (i + 1 >= argc)
            return usage();
        if (std::strcmp(argv[i], "--shot") == 0)
            shotPath = argv[++i];
        else if (std::strcmp(argv[i], "--icon") == 0)
            iconPath = argv[++i];
        else if (std::strcmp(argv[i], "--wait") == 0)
            waitMs = std::atoi(argv[++i]);
        else
            return usage();
    }
    if (i + 1 >= argc)
        return usage();
    char** command = argv + i + 1;

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fputs("bench_startwatch: no X server\n", stderr);
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &events);
    // The pointer is kept off the window, so that nothing in it is drawn as hovered.
    xcb_warp_pointer(connection, XCB_NONE, screen->root, 0, 0, 0, 0, 0, 0);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    int frame[2];
    if (pipe(frame) != 0)
        return 1;
    setenv("LD_PRELOAD", probe, 1);
    setenv("FIRST_FRAME_FD", std::to_string(frame[1]).c_str(), 1);
    const Clock::time_point started = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(frame[0]);
        execvp(command[0], command);
        std::perror(command[0]);
        _exit(127);
    }

    xcb_window_t mapped = XCB_NONE;
    while (mapped == XCB_NONE) {
        const auto event = owned(xcb_wait_for_event(connection));
        if (!event)
            break;
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
            if (map->event == screen->root && !map->override_redirect)
                mapped = map->window;
        }
    }
    const double mappedMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    close(frame[1]);
    pollfd told{frame[0], POLLIN, 0};
    char byte = 0;
    const bool framed = mapped != XCB_NONE && poll(&told, 1, 60000) == 1 && read(frame[0], &byte, 1) == 1;
    const double frameMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    const long peak = peakMemoryKiB(child);

    int status = 0;
    if (mapped != XCB_NONE && (shotPath || iconPath)) {
        // Long enough for what comes after the first frame, and for its painting.
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        if (shotPath && !writeShot(connection, screen, mapped, shotPath))
            status = 1;
        if (iconPath && !writeIcon(connection, mapped, iconPath))
            status = 1;
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    if (!framed) {
        std::fputs("bench_startwatch: no window was shown\n", stderr);
        return 1;
    }
    std::printf("mapped %.1f ms\nfirst frame %.1f ms\npeak memory %.1f MB\n", mappedMs, frameMs, double(peak) / 1024.0);
    return status;
}
