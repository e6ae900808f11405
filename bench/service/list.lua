-- GET /notes as a random one of the seeded users.
local common = dofile(os.getenv("BENCH_LUA_DIR") .. "/common.lua")

function request()
  local user = common.pick()
  return wrk.format("GET", common.prefix .. "/notes", common.headers(user))
end

done = common.done
