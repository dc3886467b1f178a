// The yardstick for the AVL programs: reads a zero-terminated list with
// scanf("%d") into a std::multiset<int>, as a straightforward program on the
// standard library would, and prints the count and the extremes so that the
// work cannot be optimised away.
#include <cstdio>
#include <set>

int main() {
  std::multiset<int> values;
  int value = 0;
  while (std::scanf("%d", &value) == 1 && value != 0) values.insert(value);
  if (values.empty())
    std::printf("0\n");
  else
    std::printf("%zu %d %d\n", values.size(), *values.begin(), *values.rbegin());
  return 0;
}
