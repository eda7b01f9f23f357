/*
 * Keeps suggestions, missing-word reports, published lists and download tokens in SQL tables
 * reached through one shared Database. Publishing stores a list as JSON for download and also
 * rewrites current_words, the table that suggestions and reports are checked against. A download
 * runs in order: a token is issued for one list id, its version can be read while the token lives,
 * and consuming it hands out that list's JSON. Methods that write open a Transaction and commit
 * last, so their early returns leave without committing.
 */
#include "server/storage/WordStore.h"

#include "server/storage/Crypto.h"
#include "server/storage/Database.h"
#include "server/storage/Statement.h"

namespace BrenvoServer::Storage {

SuggestOutcome WordStore::Suggest(int64_t userId, const std::string& word, int64_t now) {
    Transaction tx(db_);
    if (InCurrentList(word)) return SuggestOutcome::InCurrentList;
    db_.Prepare(
           "INSERT INTO word_suggestions (user_id, word, created_at) VALUES (?1, ?2, ?3) "
           "ON CONFLICT(user_id, word) DO NOTHING")
        .Bind(1, userId)
        .Bind(2, word)
        .Bind(3, now)
        .Run();
    // A repeat hits the (user_id, word) conflict and inserts nothing, so zero changed rows means
    // this player has suggested the word before. The same word from another player is a new row.
    // Read the count before running any other write.
    if (db_.Changes() == 0) return SuggestOutcome::AlreadySuggested;
    tx.Commit();
    return SuggestOutcome::Stored;
}

int64_t WordStore::SuggestionCount(const std::string& word) {
    auto lock = db_.Lock();
    auto s = db_.Prepare("SELECT COUNT(*) FROM word_suggestions WHERE word = ?1");
    // COUNT(*) without grouping yields one row even for an unknown word, so the result of Step
    // needs no check.
    s.Bind(1, word).Step();
    return s.Int(0);
}

void WordStore::AddMissingWords(const std::vector<std::string>& words, int64_t now) {
    Transaction tx(db_);
    for (const std::string& word : words) {
        // The operators' queue holds candidates only: a word the current list has was refused for a
        // rule (a wrong start, a word used twice), not for being unknown.
        if (InCurrentList(word)) continue;
        // The first report starts the count at 1; later ones add 1 and move last_seen_at but leave
        // first_seen_at. A word given twice in one call counts twice.
        db_.Prepare(
               "INSERT INTO missing_words (word, report_count, first_seen_at, last_seen_at) VALUES (?1, 1, "
               "?2, ?2) "
               "ON CONFLICT(word) DO UPDATE SET report_count = missing_words.report_count + 1, last_seen_at "
               "= ?2")
            .Bind(1, word)
            .Bind(2, now)
            .Run();
    }
    tx.Commit();
}

int64_t WordStore::MissingWordReports(const std::string& word) {
    auto lock = db_.Lock();
    auto s = db_.Prepare("SELECT report_count FROM missing_words WHERE word = ?1");
    return s.Bind(1, word).Step() ? s.Int(0) : 0;
}

bool WordStore::Publish(const std::string& version, const std::vector<std::string>& words,
                        const std::string& wordsJson, int64_t now) {
    Transaction tx(db_);
    {
        auto exists = db_.Prepare("SELECT 1 FROM word_lists WHERE version = ?1");
        if (exists.Bind(1, version).Step()) return false;
    }
    db_.Prepare(
           "INSERT INTO word_lists (version, words_json, word_count, published_at) VALUES (?1, ?2, ?3, ?4)")
        .Bind(1, version)
        .Bind(2, wordsJson)
        .Bind(3, static_cast<int64_t>(words.size()))
        .Bind(4, now)
        .Run();
    // Emptying and refilling share the transaction with the new word_lists row, so the table and
    // the newest version change together.
    db_.Exec("DELETE FROM current_words");
    for (const std::string& word : words)
        db_.Prepare("INSERT INTO current_words (word) VALUES (?1) ON CONFLICT DO NOTHING")
            .Bind(1, word)
            .Run();
    tx.Commit();
    return true;
}

std::optional<WordListVersion> WordStore::Current() {
    auto lock = db_.Lock();
    auto s = db_.Prepare("SELECT id, version, word_count FROM word_lists ORDER BY id DESC LIMIT 1");
    if (!s.Step()) return std::nullopt;
    return WordListVersion{s.Int(0), s.Text(1), s.Int(2)};
}

bool WordStore::InCurrentList(const std::string& word) {
    auto lock = db_.Lock();
    return db_.Prepare("SELECT 1 FROM current_words WHERE word = ?1").Bind(1, word).Step();
}

std::string WordStore::IssueDownloadToken(int64_t listId, const std::string& deviceId, int64_t now,
                                          int64_t lifetimeMs) {
    Transaction tx(db_);
    // The bound matches the lookups, which want expires_at > now: a token issued at 1000 with a
    // lifetime of 500 is live at 1499 and dead at 1500.
    db_.Prepare("DELETE FROM download_tokens WHERE expires_at <= ?1 OR used = 1").Bind(1, now).Run();
    std::string token = RandomToken();
    // The table gets just the hash, so the token cannot be read back later; the caller must pass
    // on the returned text.
    db_.Prepare(
           "INSERT INTO download_tokens (token_hash, list_id, device_id, expires_at) VALUES (?1, ?2, ?3, ?4)")
        .Bind(1, Sha256Hex(token))
        .Bind(2, listId)
        .Bind(3, deviceId)
        .Bind(4, now + lifetimeMs)
        .Run();
    tx.Commit();
    return token;
}

std::optional<std::string> WordStore::PendingVersionFor(const std::string& deviceId, int64_t now) {
    // Tokens may be stored with an empty device id, which would match devices that have nothing in
    // common.
    if (deviceId.empty()) return std::nullopt;
    auto lock = db_.Lock();
    auto s = db_.Prepare(
        "SELECT l.version FROM download_tokens t JOIN word_lists l ON l.id = t.list_id "
        "WHERE t.device_id = ?1 AND t.used = 0 AND t.expires_at > ?2 ORDER BY t.expires_at DESC LIMIT 1");
    if (!s.Bind(1, deviceId).Bind(2, now).Step()) return std::nullopt;
    return s.Text(0);
}

std::optional<std::string> WordStore::ConsumeDownloadToken(const std::string& token, int64_t now) {
    Transaction tx(db_);
    int64_t listId = 0;
    {
        auto s = db_.Prepare(
            "SELECT list_id FROM download_tokens WHERE token_hash = ?1 AND used = 0 AND expires_at > ?2");
        if (!s.Bind(1, Sha256Hex(token)).Bind(2, now).Step()) return std::nullopt;
        listId = s.Int(0);
    }
    db_.Prepare("UPDATE download_tokens SET used = 1 WHERE token_hash = ?1").Bind(1, Sha256Hex(token)).Run();
    auto words = db_.Prepare("SELECT words_json FROM word_lists WHERE id = ?1");
    // If the list row is gone, the used mark set above is not committed.
    if (!words.Bind(1, listId).Step()) return std::nullopt;
    std::string json = words.Text(0);
    tx.Commit();
    return json;
}

}  // namespace BrenvoServer::Storage
