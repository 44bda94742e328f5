#!/usr/bin/env bash
# libparafold.so exports the C interface and the C++ Restorer alone, under its SONAME.
set -euo pipefail
library=$1
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ $soname == libparafold.so.1 ]] || { echo "SONAME is '$soname'"; exit 1; }
exported=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TDBVWRiu]$/ { print $3 }' | c++filt)
stray=$(grep -v -e '^parafold_[a-z_]*@@PARAFOLD_1$' -e '^parafold::Restorer::' \
  -e '^parafold::Version()@@PARAFOLD_1$' <<< "$exported" || true)
if [[ -n $stray ]]; then
  echo "exported beyond the interface:"
  echo "$stray"
  exit 1
fi
grep -q '^parafold_restore@@PARAFOLD_1$' <<< "$exported"
grep -q '^parafold::Restorer::Restorer(parafold::RestorerOptions const&)@@PARAFOLD_1$' <<< "$exported"
echo "exports: $(wc -l <<< "$exported") symbols of the interface"
