#pragma once
// The game's log: three levels, several sinks. Many log lines are part of the game's behaviour, so tests
// read them back through a LogCapture.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(LogLevel level, std::string_view line) = 0;
};

class Log {
public:
    static void Info(std::string_view line);
    static void Warning(std::string_view line);
    static void Error(std::string_view line);
    static void Write(LogLevel level, std::string_view line);

    static void AddSink(std::shared_ptr<LogSink> sink);
    static void RemoveSink(const std::shared_ptr<LogSink>& sink);
    // Standard error is a sink from the start; tests and the window may silence it.
    static void SetStderrEnabled(bool enabled);
    // Appends every line to FILE (created when missing).
    static void OpenFile(const std::string& path);
};

struct LogEntry {
    LogLevel level;
    std::string line;
};

// Records every line while it lives. Thread-safe.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> Entries() const;
    std::vector<std::string> Lines() const;
    bool Contains(std::string_view text) const;  // some line contains text
    size_t Count(std::string_view text) const;   // lines that contain text
    void Clear();

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
};

}  // namespace Engine
