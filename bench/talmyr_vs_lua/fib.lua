-- Recursive calls: fib(14) twenty times a frame.
function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

function bench()
  local s = 0
  for i = 1, 20 do s = s + fib(14) end
  return s
end

local r
for frame = 1, tonumber(arg[1]) or 1 do r = bench() end
print(r)
