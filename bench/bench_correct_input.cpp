// Writes free-text addresses built from the classifier, one a line (UTF-8), as operators
// type them: lower case, types before names, commas missing, "д."/"кв." house parts,
// postal indexes, misspelt names. Deterministic for a given seed.
//
//   bench_correct_input DATABASE COUNT [SEED] > addresses.txt
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "classifier/fb/connection.h"
#include "classifier/fb/query.h"
#include "session/engine_config.h"
#include "session/session.h"
#include "text/utf8_cp1251.h"

using namespace norvik;

namespace {

struct Named {
  std::string name, socr;  // cp1251, upper case as stored
};

struct Street {
  TKladrCodes codes;
  Named street;
  Named town;  // the street's town or locality
  int32_t index = 0;
};

// Lower-cases the Cyrillic capitals of cp1251.
std::string Lower(std::string s) {
  for (char& c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0xC0 && u <= 0xDF) c = static_cast<char>(u + 32);
  }
  return s;
}

// Full words some operators write for the abbreviations.
std::string FullType(const std::string& socr) {
  if (socr == "УЛ") return "УЛИЦА";
  if (socr == "Г") return "ГОРОД";
  if (socr == "ПЕР") return "ПЕРЕУЛОК";
  if (socr == "ПР-КТ") return "ПРОСПЕКТ";
  if (socr == "ПЛ") return "ПЛОЩАДЬ";
  if (socr == "П") return "ПОСЕЛОК";
  if (socr == "С") return "СЕЛО";
  if (socr == "Д") return "ДЕРЕВНЯ";
  return socr;
}

// One letter of a long word dropped or doubled: a typing slip.
std::string Misspell(std::string s, std::mt19937& rng) {
  if (s.size() < 6) return s;
  std::size_t at = 2 + rng() % (s.size() - 4);
  if (s[at] == ' ' || s[at] == '-' || s[at] == '.') return s;
  if (rng() % 2)
    s.erase(at, 1);
  else
    s.insert(at, 1, s[at]);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DATABASE COUNT [SEED]\n", argv[0]);
    return 2;
  }
  // The engine configuration every program of the build uses (Classic mode, the private
  // lock folder), so that this runs beside other programs on the same classifier.
  ConfigureEmbeddedEngine();
  SilentOperator op;
  const std::string ini = "/tmp/bench_correct_input.ini";
  Session s(op, ini);
  s.settings.DBName = argv[1];
  s.preset = Credentials{"SYSDBA", ""};
  s.ConnectDatabase();
  const long count = std::atol(argv[2]);
  std::mt19937 rng(argc > 3 ? static_cast<unsigned>(std::atol(argv[3])) : 20240601u);

  // Streets with the name and type of their town (or locality) and an index.
  std::vector<Street> streets;
  {
    fb::Query q(s.Cls().Connection());
    q.SetSQL(
        "select c.CODREG, c.CODDISTR, c.CODTOWN, c.CODPUNKT, c.CODSTREET, n.NAME, s.SOCR, "
        "tn.NAME, ts.SOCR, c.IDX from CLADR2 c "
        "join CLNAME n on n.IDN = c.IDN join CLSOCR s on s.IDS = c.IDS "
        "join CLADR2 t on t.CODREG = c.CODREG and t.CODDISTR = c.CODDISTR and "
        "t.CODTOWN = c.CODTOWN and t.CODPUNKT = c.CODPUNKT and t.CODSTREET = 0 "
        "join CLNAME tn on tn.IDN = t.IDN join CLSOCR ts on ts.IDS = t.IDS "
        "where c.CODSTREET > 0 order by 1, 2, 3, 4, 5");
    q.Execute();
    for (; !q.Eof(); q.Next()) {
      Street st;
      for (int j = 0; j < 5; ++j) st.codes[j] = q.Int(j + 1);
      st.street = {q.Str(6), q.Str(7)};
      st.town = {q.Str(8), q.Str(9)};
      st.index = q.Int(10);
      streets.push_back(st);
    }
  }
  if (streets.empty()) {
    std::fprintf(stderr, "no streets in %s\n", argv[1]);
    return 1;
  }

  for (long i = 0; i < count; ++i) {
    const Street& st = streets[rng() % streets.size()];
    const int house = 1 + static_cast<int>(rng() % 120);
    const int flat = 1 + static_cast<int>(rng() % 200);
    std::string town = st.town.name, street = st.street.name;
    if (rng() % 5 == 0) street = Misspell(street, rng);
    if (rng() % 8 == 0) town = Misspell(town, rng);
    std::string line;
    switch (rng() % 6) {
      case 0:  // names then types, no commas
        line = town + " " + st.town.socr + " " + street + " " + st.street.socr + " " +
               std::to_string(house) + "-" + std::to_string(flat);
        break;
      case 1:  // types before names, "д."/"кв."
        line = st.town.socr + ". " + town + ", " + st.street.socr + ". " + street + ", Д." +
               std::to_string(house) + " КВ." + std::to_string(flat);
        break;
      case 2:  // full type words, house and flat words
        line = FullType(st.town.socr) + " " + town + " " + FullType(st.street.socr) + " " + street +
               " ДОМ " + std::to_string(house) + " КВАРТИРА " + std::to_string(flat);
        break;
      case 3:  // with the postal index, no types at all
        line = (st.index >= 100000 ? std::to_string(st.index) + " " : std::string()) + town + " " +
               street + " " + std::to_string(house);
        break;
      case 4:  // the street first, the town after it
        line = street + " " + st.street.socr + ", " + town + ", Д " + std::to_string(house);
        break;
      default: {  // the classifier's own form with a house
        TParsedAddress a;
        a.Codes = st.codes;
        a.House = "Д " + std::to_string(house);
        line = s.Cls().GetAddressText(a);
        break;
      }
    }
    if (rng() % 2) line = Lower(line);
    std::printf("%s\n", Cp1251ToUtf8(line).c_str());
  }
  s.CloseQueries();
  return 0;
}
