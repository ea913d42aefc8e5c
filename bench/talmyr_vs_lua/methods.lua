-- Method calls on a table: 5000 calls a frame, each reading and writing a field.
function counter_add(self, n)
  self.count = self.count + n
end

function bench()
  local counter = {count = 0, add = counter_add}
  for i = 1, 5000 do counter:add(1) end
  return counter.count
end

local r
for frame = 1, tonumber(arg[1]) or 1 do r = bench() end
print(r)
