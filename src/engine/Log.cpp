/*
 * Sends log lines to standard error, an optional file and the registered sinks, which all hang on
 * one process-wide state behind one mutex. The two built-in outputs are written under that mutex;
 * the sinks are called afterwards from a copied list. A capture is such a sink with a mutex of its
 * own, registered for as long as the capture object lives.
 */
#include "engine/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>

namespace Engine {
namespace {

struct LogState {
    std::mutex mutex;
    std::vector<std::shared_ptr<LogSink>> sinks;
    std::unique_ptr<std::ofstream> file;
    bool stderrEnabled = true;
};

LogState& State() {
    static LogState* state = new LogState();  // never destroyed: logging may happen during exit
    return *state;
}

}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "?";
}

void Log::Info(std::string_view line) { Write(LogLevel::Info, line); }
void Log::Warning(std::string_view line) { Write(LogLevel::Warning, line); }
void Log::Error(std::string_view line) { Write(LogLevel::Error, line); }

void Log::Write(LogLevel level, std::string_view line) {
    LogState& s = State();
    std::vector<std::shared_ptr<LogSink>> sinks;
    {
        std::lock_guard lock(s.mutex);
        // The copy lets the sinks run after the lock is released, so a sink may itself log or
        // change the sink list without a deadlock. It also shares ownership: a sink removed
        // meanwhile by another thread stays alive, and may still receive this line.
        sinks = s.sinks;
        if (s.stderrEnabled) {
            // A string_view need not end in a null character, so the length is passed along.
            std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(line.size()),
                         line.data());
        }
        if (s.file) {
            *s.file << '[' << LogLevelName(level) << "] " << line << '\n';
            // Flushed line by line, so that a crash does not lose lines still in the stream's
            // buffer.
            s.file->flush();
        }
    }
    for (auto& sink : sinks) sink->Write(level, line);
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(State().mutex);
    State().sinks.push_back(std::move(sink));
}

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    std::lock_guard lock(State().mutex);
    auto& sinks = State().sinks;
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

void Log::SetStderrEnabled(bool enabled) {
    std::lock_guard lock(State().mutex);
    State().stderrEnabled = enabled;
}

void Log::OpenFile(const std::string& path) {
    // Opened before the lock is taken, so other threads can log meanwhile. If opening fails, the
    // file in use before stays.
    auto file = std::make_unique<std::ofstream>(path, std::ios::app);
    std::lock_guard lock(State().mutex);
    if (*file) State().file = std::move(file);
}

// Needs its own mutex because Log::Write calls sinks outside the log's lock, possibly from several
// threads at once.
class LogCapture::Sink : public LogSink {
public:
    void Write(LogLevel level, std::string_view line) override {
        std::lock_guard lock(mutex);
        entries.push_back({level, std::string(line)});
    }
    mutable std::mutex mutex;
    std::vector<LogEntry> entries;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) { Log::AddSink(sink_); }
LogCapture::~LogCapture() { Log::RemoveSink(sink_); }

std::vector<LogEntry> LogCapture::Entries() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->entries;
}

std::vector<std::string> LogCapture::Lines() const {
    std::lock_guard lock(sink_->mutex);
    std::vector<std::string> lines;
    for (const auto& e : sink_->entries) lines.push_back(e.line);
    return lines;
}

bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }

// Counts lines, not occurrences: a line that holds the text twice adds one. Empty text matches
// every line.
size_t LogCapture::Count(std::string_view text) const {
    std::lock_guard lock(sink_->mutex);
    return static_cast<size_t>(
        std::count_if(sink_->entries.begin(), sink_->entries.end(),
                      [&](const LogEntry& e) { return e.line.find(text) != std::string::npos; }));
}

void LogCapture::Clear() {
    std::lock_guard lock(sink_->mutex);
    sink_->entries.clear();
}

}  // namespace Engine
