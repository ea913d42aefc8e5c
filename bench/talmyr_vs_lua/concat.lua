-- String concatenation: 400 names built from text and numbers a frame.
function bench()
  local s = ""
  for i = 1, 400 do
    s = "item" .. i .. "/" .. i * 2
  end
  return s
end

local r
for frame = 1, tonumber(arg[1]) or 1 do r = bench() end
print(r)
