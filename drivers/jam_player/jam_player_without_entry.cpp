// A player library without either entry point, for the runner's tests: it loads, and looking up
// "JAMPlayer" in it finds nothing.
namespace {

[[maybe_unused]] int nothing_to_call() { return 0; }

}  // namespace
