// An empty compute pass: callers dispatch it where a queue needs work that touches nothing.
[numthreads(1, 1, 1)]
void CSMain() {}
