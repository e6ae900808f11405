-- POST /notes as a random seeded user.
local common = dofile(os.getenv("BENCH_LUA_DIR") .. "/common.lua")

function request()
  local user = common.pick()
  return wrk.format("POST", common.prefix .. "/notes", common.headers(user, true),
                    common.note_body())
end

done = common.done
