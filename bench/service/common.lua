-- Shared by the scenarios: the seeded users (token and first note id, one a line in the file
-- named by BENCH_USERS) and the summary line the runner parses.
local common = { prefix = "/api/notes_backend", notes_per_user = 50, users = {} }

for line in io.lines(os.getenv("BENCH_USERS")) do
  local token, first_id = line:match("^(%S+) (%d+)$")
  common.users[#common.users + 1] = { token = token, first_id = tonumber(first_id) }
end
math.randomseed(os.time() + math.floor(os.clock() * 1e6))

function common.pick()
  return common.users[math.random(1, #common.users)]
end

function common.headers(user, json)
  local headers = { ["Authorization"] = "Bearer " .. user.token,
                    ["Origin"] = "http://zavadavodeda.localhost" }
  if json then headers["Content-Type"] = "application/json" end
  return headers
end

local counter = 0
function common.note_body()
  counter = counter + 1
  return '{"title":"Заметка ' .. counter .. '","content":"Текст заметки, обновлённый ' ..
         counter .. '.\\nВторая строка с подробностями и ещё немного слов для объёма."}'
end

function common.done(summary, latency, requests)
  local seconds = summary.duration / 1e6
  local failed = summary.errors.status + summary.errors.connect + summary.errors.read +
                 summary.errors.write + summary.errors.timeout
  io.write(string.format("BENCH {\"rps\":%.1f,\"p50_ms\":%.3f,\"p99_ms\":%.3f,\"requests\":%d,\"failed\":%d}\n",
                         summary.requests / seconds, latency:percentile(50) / 1000,
                         latency:percentile(99) / 1000, summary.requests, failed))
end

return common
