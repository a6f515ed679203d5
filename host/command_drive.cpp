#include "host/commands.hpp"
namespace atshost {
int driveCommand(const DriveOptions&, std::FILE*, std::FILE* err) { std::fputs("drive: not yet\n", err); return 2; }
int demoCommand(const DemoOptions&, const char*, std::FILE*, std::FILE* err) { std::fputs("demo: not yet\n", err); return 2; }
}
