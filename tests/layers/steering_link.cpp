// A steering function declared here, with no header: tests link it, no layer
// of the product does (it is not in the product's libraries).
namespace platform::headless {
void reset();
}

void probe_reset_the_backend()
{
    platform::headless::reset();
}
