#include "waffle/area_scan.h"

// Not built yet.
void ScanAreas() {}
void FindAreaMessages() {}
std::string EmailNumber(std::string_view file_name) {
  size_t dot = file_name.find('.');
  return dot == std::string_view::npos ? std::string() : std::string(file_name.substr(dot + 1));
}
void ResetAreaScan() {}
