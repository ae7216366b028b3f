// Built only by the layer test: a call into the pipe layer, declared by hand, links
// only in a library that links the pipe layer.
namespace qel {
class TosORBClient;
TosORBClient& ORB();
} // namespace qel

void* callsPipe() {
    return &qel::ORB();
}
