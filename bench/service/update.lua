-- PUT /notes/{id} on a random note of a random seeded user.
local common = dofile(os.getenv("BENCH_LUA_DIR") .. "/common.lua")

function request()
  local user = common.pick()
  local id = user.first_id + math.random(0, common.notes_per_user - 1)
  return wrk.format("PUT", common.prefix .. "/notes/" .. id, common.headers(user, true),
                    common.note_body())
end

done = common.done
