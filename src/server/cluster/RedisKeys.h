#pragma once
// The keys, channels, message framing and scripts the cluster keeps in Redis (see RedisCluster.h).

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace BrenvoServer::Cluster {

inline const std::string Prefix = "brenvo:";
inline const std::string AllChannel = Prefix + "all";

inline std::string NodeChannel(char node) { return Prefix + "n:" + std::string(1, node); }
inline std::string Key(const std::string& kind, const std::string& name) {
    return Prefix + kind + ":" + name;
}

// What a node's channel carries: "p" + connection id + wire text is a push to that connection.
// Messages are a tag character followed by their text.
inline std::string Tagged(char tag, std::string_view first, std::string_view second = {}) {
    std::string out;
    out.reserve(1 + first.size() + second.size());
    out.push_back(tag);
    out.append(first);
    out.append(second);
    return out;
}
inline std::string PushMessage(const std::string& id, const std::string& wire) {
    return Tagged('p', id, wire);
}

inline bool ValidNode(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

inline int64_t ToInteger(const std::string& text) {
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// How long an account's match mark stays once the match ended: a player whose seat waited in vain comes
// back within this to learn the result from the match's host.
constexpr int64_t AccountMatchKeptMs = 120000;

// ARGV: account, match id, milliseconds. The account's match mark, when it still names that match, lapses.
constexpr const char* KeepAccountMatchScript = R"(
local key = 'brenvo:acctmatch:' .. ARGV[1]
if redis.call('GET', key) == ARGV[2] then redis.call('PEXPIRE', key, ARGV[3]) end
return 1)";

// Binary-safe fields: "LENGTH:BYTES" one after another.
inline std::string Encode(const std::vector<std::string>& fields) {
    std::string out;
    for (const auto& field : fields) {
        out += std::to_string(field.size());
        out += ':';
        out += field;
    }
    return out;
}

inline std::vector<std::string> Decode(std::string_view text) {
    std::vector<std::string> fields;
    while (!text.empty()) {
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos) return {};
        size_t length = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + colon, length);
        if (ec != std::errc() || end != text.data() + colon || length > text.size() - colon - 1) return {};
        fields.emplace_back(text.substr(colon + 1, length));
        text.remove_prefix(colon + 1 + length);
    }
    return fields;
}

// Each script names the keys it builds from its arguments; a single Redis is assumed (no Redis Cluster
// slots), so that is allowed.
constexpr const char* ConnectionScript = R"(
if redis.call('EXISTS', 'brenvo:node:' .. string.sub(ARGV[1], 1, 1)) == 0 then return false end
return redis.call('HMGET', 'brenvo:conn:' .. ARGV[1], 'peer', 'account', 'token'))";

constexpr const char* MemoryScript = R"(
if redis.call('EXISTS', 'brenvo:node:' .. string.sub(ARGV[1], 1, 1)) == 0 then return false end
return redis.call('HGET', 'brenvo:mem:' .. ARGV[1], ARGV[2]))";

constexpr const char* AccountScript = R"(
local id = redis.call('GET', 'brenvo:acct:' .. ARGV[1])
if not id then return false end
if redis.call('EXISTS', 'brenvo:node:' .. string.sub(id, 1, 1)) == 0 then return false end
return id)";

constexpr const char* LinkScript = R"(
local id = ARGV[1]
if ARGV[2] ~= '0' and redis.call('GET', 'brenvo:acct:' .. ARGV[2]) == id then
  redis.call('DEL', 'brenvo:acct:' .. ARGV[2])
end
if ARGV[3] == '0' then
  redis.call('HDEL', 'brenvo:conn:' .. id, 'account')
else
  local old = redis.call('GET', 'brenvo:acct:' .. ARGV[3])
  if old and old ~= id then redis.call('HDEL', 'brenvo:conn:' .. old, 'account') end
  redis.call('SET', 'brenvo:acct:' .. ARGV[3], id)
  redis.call('HSET', 'brenvo:conn:' .. id, 'account', ARGV[3])
end
if ARGV[4] and ARGV[4] ~= '0' then redis.call('HSET', 'brenvo:conn:' .. id, 'token', ARGV[4]) end
return 1)";

// ARGV: channel, id. Answers the members before the join (on live nodes).
constexpr const char* JoinChannelScript = R"(
local key = 'brenvo:chan:' .. ARGV[1]
local before = {}
for _, m in ipairs(redis.call('ZRANGE', key, 0, -1)) do
  if m ~= ARGV[2] and redis.call('EXISTS', 'brenvo:node:' .. string.sub(m, 1, 1)) == 1 then
    table.insert(before, m)
  end
end
redis.call('ZADD', key, 'NX', redis.call('INCR', 'brenvo:chanseq'), ARGV[2])
redis.call('SADD', 'brenvo:chans:' .. ARGV[2], ARGV[1])
return before)";

// ARGV: channel, id (empty: only list). Answers the members after it left (on live nodes).
constexpr const char* LeaveChannelScript = R"(
local key = 'brenvo:chan:' .. ARGV[1]
if ARGV[2] ~= '' then
  redis.call('ZREM', key, ARGV[2])
  redis.call('SREM', 'brenvo:chans:' .. ARGV[2], ARGV[1])
end
local after = {}
for _, m in ipairs(redis.call('ZRANGE', key, 0, -1)) do
  if redis.call('EXISTS', 'brenvo:node:' .. string.sub(m, 1, 1)) == 1 then table.insert(after, m) end
end
return after)";

constexpr const char* MemoryAllScript = R"(
if redis.call('EXISTS', 'brenvo:node:' .. string.sub(ARGV[1], 1, 1)) == 0 then return {} end
return redis.call('HGETALL', 'brenvo:mem:' .. ARGV[1]))";

constexpr const char* CloseScript = R"(
local id = ARGV[1]
for _, ch in ipairs(redis.call('SMEMBERS', 'brenvo:chans:' .. id)) do redis.call('ZREM', 'brenvo:chan:' .. ch, id) end
redis.call('DEL', 'brenvo:conn:' .. id, 'brenvo:mem:' .. id, 'brenvo:chans:' .. id)
redis.call('SREM', 'brenvo:nodeconns:' .. string.sub(id, 1, 1), id)
if ARGV[2] ~= '0' and redis.call('GET', 'brenvo:acct:' .. ARGV[2]) == id then
  redis.call('DEL', 'brenvo:acct:' .. ARGV[2])
end
return 1)";

// Removes whatever a node that is gone held: its connections, their links, memory, queue places and
// match marks, at most ARGV[2] connections per call (it answers how many it took), so that Redis is not
// held for long by a node of many connections. Its hosted:C set stays for the survivors to read; the node
// clears it when it joins again.
constexpr const char* CleanupScript = R"(
local c = ARGV[1]
local ids = redis.call('SPOP', 'brenvo:nodeconns:' .. c, tonumber(ARGV[2]))
for _, id in ipairs(ids) do
  local acc = redis.call('HGET', 'brenvo:conn:' .. id, 'account')
  if acc and redis.call('GET', 'brenvo:acct:' .. acc) == id then redis.call('DEL', 'brenvo:acct:' .. acc) end
  for _, ch in ipairs(redis.call('SMEMBERS', 'brenvo:chans:' .. id)) do redis.call('ZREM', 'brenvo:chan:' .. ch, id) end
  redis.call('DEL', 'brenvo:conn:' .. id, 'brenvo:mem:' .. id, 'brenvo:play:' .. id, 'brenvo:chans:' .. id)
  if acc then
    local m = redis.call('GET', 'brenvo:acctmatch:' .. acc)
    if m and string.sub(m, 2, 2) == c then redis.call('DEL', 'brenvo:acctmatch:' .. acc) end
  end
  local qd = redis.call('GET', 'brenvo:qd:' .. id)
  if qd then
    local s = string.find(qd, '|', 1, true)
    redis.call('LREM', 'brenvo:q:' .. string.sub(qd, 1, s - 1), 1, string.sub(qd, s + 1))
    redis.call('DEL', 'brenvo:qd:' .. id)
  end
end
return #ids)";

// ARGV: type, id, account. The oldest waiting connection of another account on a live node is taken;
// entries of nodes that are gone are dropped on the way.
constexpr const char* JoinScript = R"(
local qd = 'brenvo:qd:' .. ARGV[2]
local current = redis.call('GET', qd)
if current then
  if string.sub(current, 1, #ARGV[1] + 1) == ARGV[1] .. '|' then return {'queued'} end
  return {'other'}
end
if redis.call('EXISTS', 'brenvo:play:' .. ARGV[2]) == 1 then return {'inmatch'} end
local q = 'brenvo:q:' .. ARGV[1]
for _, e in ipairs(redis.call('LRANGE', q, 0, -1)) do
  local s = string.find(e, '|', 1, true)
  local id = string.sub(e, 1, s - 1)
  local acc = string.sub(e, s + 1)
  if redis.call('EXISTS', 'brenvo:node:' .. string.sub(id, 1, 1)) == 0 then
    redis.call('LREM', q, 1, e)
    redis.call('DEL', 'brenvo:qd:' .. id)
  elseif id ~= ARGV[2] and not (ARGV[3] ~= '0' and acc == ARGV[3]) then
    redis.call('LREM', q, 1, e)
    redis.call('DEL', 'brenvo:qd:' .. id)
    return {'paired', id, acc}
  end
end
local entry = ARGV[2] .. '|' .. ARGV[3]
redis.call('RPUSH', q, entry)
redis.call('SET', qd, ARGV[1] .. '|' .. entry)
return {'waiting'})";

constexpr const char* LeaveScript = R"(
local qd = 'brenvo:qd:' .. ARGV[1]
local current = redis.call('GET', qd)
if not current then return 0 end
local s = string.find(current, '|', 1, true)
redis.call('LREM', 'brenvo:q:' .. string.sub(current, 1, s - 1), 1, string.sub(current, s + 1))
redis.call('DEL', qd)
return 1)";

inline std::vector<std::string> Eval(const char* script, std::vector<std::string> args) {
    std::vector<std::string> command{"EVAL", script, "0"};
    for (auto& arg : args) command.push_back(std::move(arg));
    return command;
}

}  // namespace BrenvoServer::Cluster
