/*
 * Forwards binding, stepping and column reads to a cached prepared statement, and resets it on
 * destruction so that the cache can hand it out again. Bind calls return the object itself, so
 * they chain into Step or Run.
 */
#include "server/storage/Statement.h"

#include "server/storage/Connection.h"

namespace BrenvoServer::Storage {

Statement::~Statement() {
    // The pointer is null after a move; the new owner does the reset.
    if (stmt_) stmt_->Reset();
}

Statement& Statement::Bind(int index, int64_t value) {
    stmt_->BindInt(index, value);
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
    stmt_->BindText(index, text);
    return *this;
}

Statement& Statement::BindNull(int index) {
    stmt_->BindNull(index);
    return *this;
}

Statement& Statement::Bind(int index, const std::optional<std::string>& text) {
    return text ? Bind(index, std::string_view(*text)) : BindNull(index);
}

bool Statement::Step() { return stmt_->Step(); }

// Steps to completion and discards any rows.
void Statement::Run() {
    while (Step()) {
    }
}

int64_t Statement::Int(int column) const { return stmt_->Int(column); }
std::string Statement::Text(int column) const { return stmt_->Text(column); }
bool Statement::IsNull(int column) const { return stmt_->IsNull(column); }

}  // namespace BrenvoServer::Storage
