// The phone side of the gamepad bridge line protocol, for tests: what
// korvan_gamepad_bridge does on a phone, with the virtual controller replaced
// by files. The fake adb runs it for "shell chmod 755 P && exec P" with its
// standard input and output passed through.
//
// Environment:
//   KORVAN_FAKE_PHONE_STATE   the phone's state folder (required)
//
// Files in the state folder:
//   bridge-commands   a named pipe the test writes commands to, one a line
//   bridge.pid        the program's process id while it runs
//   bridge-input.log  every complete line read from standard input, as read
//   bridge-state      the controller state after the last "Y": the pressed
//                     keys, the axes that are not 0 and the number of syncs
//
// Standard input, read through a 4095-byte buffer: "K %d %d", "A %d %d" and
// lines beginning with "Y"; others are ignored. An unfinished line that fills
// the buffer is discarded. End of input ends the program with status 0.
//
// Commands:
//   ready           print "READY"
//   rumble S W      print "R S W"
//   say TEXT        print TEXT as it is, with "\n" standing for a line feed
//   fail            print "ERROR open /dev/uinput: Permission denied" and exit 1
//   exit N          exit with status N

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kInputBufferBytes = 4095;

std::string stateDir;
std::set<int> pressedKeys;
std::map<int, int> axes;
std::map<int, int> pendingKeys;
std::map<int, int> pendingAxes;
int syncs = 0;

std::string statePath(const char *name)
{
    return stateDir + "/" + name;
}

void writeFile(const std::string &path, const std::string &text)
{
    const std::string temporary = path + ".tmp";
    FILE *file = std::fopen(temporary.c_str(), "w");
    if (!file)
        return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    std::rename(temporary.c_str(), path.c_str());
}

void appendFile(const std::string &path, const std::string &text)
{
    FILE *file = std::fopen(path.c_str(), "a");
    if (!file)
        return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

[[noreturn]] void finish(int status)
{
    ::unlink(statePath("bridge.pid").c_str());
    std::_Exit(status);
}

void print(const std::string &text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            finish(0);
        done += std::size_t(n);
    }
}

void writeState()
{
    std::string text = "keys";
    for (const int key : pressedKeys)
        text += " " + std::to_string(key);
    text += "\naxes";
    for (const auto &[code, value] : axes) {
        if (value != 0)
            text += " " + std::to_string(code) + "=" + std::to_string(value);
    }
    text += "\nsyncs " + std::to_string(syncs) + "\n";
    writeFile(statePath("bridge-state"), text);
}

void handleInputLine(const std::string &line)
{
    appendFile(statePath("bridge-input.log"), line + "\n");
    int code = 0;
    int value = 0;
    if (std::sscanf(line.c_str(), "K %d %d", &code, &value) == 2) {
        pendingKeys[code] = value;
    } else if (std::sscanf(line.c_str(), "A %d %d", &code, &value) == 2) {
        pendingAxes[code] = value;
    } else if (!line.empty() && line[0] == 'Y') {
        for (const auto &[key, pressed] : pendingKeys) {
            if (pressed != 0)
                pressedKeys.insert(key);
            else
                pressedKeys.erase(key);
        }
        for (const auto &[axis, axisValue] : pendingAxes)
            axes[axis] = axisValue;
        pendingKeys.clear();
        pendingAxes.clear();
        ++syncs;
        writeState();
    }
}

std::string unescape(const std::string &text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            result += '\n';
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

void handleCommand(const std::string &command)
{
    unsigned strong = 0;
    unsigned weak = 0;
    int status = 0;
    if (command == "ready") {
        print("READY\n");
    } else if (std::sscanf(command.c_str(), "rumble %u %u", &strong, &weak) == 2) {
        print("R " + std::to_string(strong) + " " + std::to_string(weak) + "\n");
    } else if (command.rfind("say ", 0) == 0) {
        print(unescape(command.substr(4)));
    } else if (command == "fail") {
        print(std::string("ERROR open /dev/uinput: ") + std::strerror(EACCES) + "\n");
        finish(1);
    } else if (std::sscanf(command.c_str(), "exit %d", &status) == 1) {
        finish(status);
    } else {
        std::fprintf(stderr, "fake gamepad bridge: unknown command %s\n", command.c_str());
    }
}

} // namespace

int main()
{
    const char *state = std::getenv("KORVAN_FAKE_PHONE_STATE");
    if (!state || !*state) {
        std::fprintf(stderr, "fake gamepad bridge: KORVAN_FAKE_PHONE_STATE is not set\n");
        return 2;
    }
    stateDir = state;
    std::signal(SIGPIPE, SIG_IGN);

    const std::string fifoPath = statePath("bridge-commands");
    if (::mkfifo(fifoPath.c_str(), 0600) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "fake gamepad bridge: mkfifo %s: %s\n", fifoPath.c_str(), std::strerror(errno));
        return 2;
    }
    // Read and write: the pipe never reports an end while the test reopens it.
    const int commands = ::open(fifoPath.c_str(), O_RDWR | O_NONBLOCK);
    if (commands < 0) {
        std::fprintf(stderr, "fake gamepad bridge: open %s: %s\n", fifoPath.c_str(), std::strerror(errno));
        return 2;
    }
    writeFile(statePath("bridge.pid"), std::to_string(::getpid()) + "\n");

    char input[kInputBufferBytes];
    std::size_t used = 0;
    std::string commandBuffer;
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {commands, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            finish(0);
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(STDIN_FILENO, input + used, sizeof input - used);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                finish(0);
            used += std::size_t(n);
            std::size_t start = 0;
            for (std::size_t i = 0; i < used; ++i) {
                if (input[i] == '\n') {
                    handleInputLine(std::string(input + start, i - start));
                    start = i + 1;
                }
            }
            std::memmove(input, input + start, used - start);
            used -= start;
            if (used == sizeof input)
                used = 0;
        }
        if (fds[1].revents & POLLIN) {
            char chunk[8192];
            const ssize_t n = ::read(commands, chunk, sizeof chunk);
            if (n > 0)
                commandBuffer.append(chunk, std::size_t(n));
            std::size_t end = 0;
            while ((end = commandBuffer.find('\n')) != std::string::npos) {
                const std::string command = commandBuffer.substr(0, end);
                commandBuffer.erase(0, end + 1);
                handleCommand(command);
            }
        }
    }
}
