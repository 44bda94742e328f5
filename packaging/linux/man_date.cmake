# cmake -DPAGE=FILE -DDATE=YYYY-MM-DD -P man_date.cmake: puts the release day into the .TH line
# of a page help2man made, in the form man and mandoc read ("December 2026" is not one).
file(READ ${PAGE} text)
string(REGEX REPLACE "\n\\.TH ([^ ]+ \"[^\"]*\") \"[^\"]*\"" "\n.TH \\1 \"${DATE}\"" text
                     "${text}")
file(WRITE ${PAGE} "${text}")
