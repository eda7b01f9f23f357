#pragma once
// A cached prepared statement in use: bind parameters (1-based), step, read columns (0-based). The
// statement is reset and its bindings cleared when this object goes away.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace BrenvoServer::Storage {

class PreparedStatement;

class Statement {
public:
    explicit Statement(PreparedStatement& stmt) : stmt_(&stmt) {}
    ~Statement();
    Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    Statement& Bind(int index, int64_t value);
    Statement& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
    Statement& Bind(int index, const std::string& text) { return Bind(index, std::string_view(text)); }
    Statement& BindNull(int index);
    Statement& Bind(int index, const std::optional<std::string>& text);

    // True while a row is available; false when done. Throws StorageError on failure (a constraint
    // violation included).
    bool Step();
    // Steps once and expects no row.
    void Run();

    int64_t Int(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;

private:
    PreparedStatement* stmt_;
};

}  // namespace BrenvoServer::Storage
