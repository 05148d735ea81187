-- The KLADR classifier database: tables, view, function and procedures the program reads,
-- and the indexes built once the data is in.
--
-- Statement convention (the importer splits the text this way; isql-fb -ch WIN1251 runs the
-- file as it is once it is converted to cp1251):
--   * every statement ends with a line that holds only "^";
--   * "SET TERM" lines are for isql only; the importer skips them;
--   * the line "-- @after-load" splits the text in two: everything above it runs on the
--     empty database before the bulk load (tables, function, view, procedures), everything
--     below it runs after the load (keys, indexes, expression indexes, statistics), so the
--     indexes are built once over the loaded rows instead of row by row;
--   * a chunk that holds nothing but comments and blank lines is skipped.
-- Every text column and variable is WIN1251; Cyrillic literals below reach the engine as
-- cp1251 bytes over a WIN1251 connection.

SET TERM ^ ;

-- Objects and streets: one row per actual KLADR object (levels 1..4) and street (level 5).
-- The first seven columns are fixed in this order; "select *" readers take the codes as
-- columns 3..7.
--   IDX..IDXMAX  lowest and highest postal index served by the object: its own INDEX, the
--                indexes of its house lists and of everything under it (0..0 when none);
--   STATUS       KLADR's STATUS (district / region centre), 0 for streets;
--   LVL          position of the deepest code above 0 (1 region .. 5 street);
--   INDX         the object's own postal index, or its nearest ancestor's; 0 when none.
CREATE TABLE CLADR2 (
  IDN       INTEGER NOT NULL,
  IDS       INTEGER NOT NULL,
  CODREG    INTEGER NOT NULL,
  CODDISTR  INTEGER NOT NULL,
  CODTOWN   INTEGER NOT NULL,
  CODPUNKT  INTEGER NOT NULL,
  CODSTREET INTEGER NOT NULL,
  IDX       INTEGER NOT NULL,
  IDXMAX    INTEGER NOT NULL,
  STATUS    INTEGER NOT NULL,
  LVL       INTEGER NOT NULL,
  INDX      INTEGER NOT NULL
)
^

-- Names: one row per distinct upper-case name; IDN identifies it.
CREATE TABLE CLNAME (
  NAME VARCHAR(40) CHARACTER SET WIN1251 NOT NULL,
  IDN  INTEGER NOT NULL
)
^

-- Standard type abbreviations ("ОБЛ", "Р-Н", "Г", "УЛ" ...): one row per distinct SCNAME.
CREATE TABLE CLSOCR (
  SOCR VARCHAR(10) CHARACTER SET WIN1251 NOT NULL,
  IDS  INTEGER NOT NULL
)
^

-- Written forms of type words (abbreviations, full names, usual variants) and the IDS of
-- the type each stands for.
CREATE TABLE CLABBR (
  SOCR VARCHAR(15) CHARACTER SET WIN1251 NOT NULL,
  IDS  INTEGER NOT NULL
)
^

-- Words of the names, plus the reserved separator and address words (ids 1..24).
CREATE TABLE CLWORDS (
  IDW INTEGER NOT NULL,
  WRD VARCHAR(28) CHARACTER SET WIN1251 NOT NULL
)
^

-- Word index: one row for each word (IDW) occurring in a name (IDN).
CREATE TABLE WLIST (
  IDN INTEGER NOT NULL,
  IDW INTEGER NOT NULL
)
^

-- OKATO code of an object or street (rows only where KLADR gives one).
CREATE TABLE CLATD (
  CREGN INTEGER NOT NULL,
  CDIST INTEGER NOT NULL,
  CTOWN INTEGER NOT NULL,
  CPNKT INTEGER NOT NULL,
  CSTRT INTEGER NOT NULL,
  CATD  VARCHAR(11) CHARACTER SET WIN1251 NOT NULL
)
^

-- Phonetic key of a text; norvik::SoundExC (src/text/soundex.cpp) computes the same key.
-- The first character is kept as it is; after it every character adds at most one code:
-- a digit adds itself; a consonant adds the letter of its sound group unless the previous
-- character was of the same group; anything else (vowels, signs, spaces, punctuation)
-- adds nothing and separates runs.
--   Б П -> P   В Ф -> F   Г К Х -> K   Д Т -> T   Ж Ш Щ Ч -> S   З С Ц -> Z
--   Л -> L     М Н -> M   Р -> R       (upper and lower case alike)
-- Declared DETERMINISTIC so that it can back the expression indexes on CLNAME and CLWORDS.
CREATE FUNCTION SOUNDEXC (S VARCHAR(255) CHARACTER SET WIN1251)
RETURNS VARCHAR(255) CHARACTER SET WIN1251
DETERMINISTIC
AS
  DECLARE VARIABLE LETTERS VARCHAR(40) CHARACTER SET WIN1251 =
    'БПбпВФвфГКХгкхДТдтЖШЩЧжшщчЗСЦзсцЛлМНмнРр';
  DECLARE VARIABLE CODES VARCHAR(40) CHARACTER SET WIN1251 =
    'PPPPFFFFKKKKKKTTTTSSSSSSSSZZZZZZLLMMMMRR';
  DECLARE VARIABLE N INTEGER;
  DECLARE VARIABLE I INTEGER;
  DECLARE VARIABLE P INTEGER;
  DECLARE VARIABLE C VARCHAR(1) CHARACTER SET WIN1251;
  DECLARE VARIABLE G VARCHAR(1) CHARACTER SET WIN1251;
  DECLARE VARIABLE PREV VARCHAR(1) CHARACTER SET WIN1251;
  DECLARE VARIABLE K VARCHAR(255) CHARACTER SET WIN1251;
BEGIN
  IF (S IS NULL) THEN
    RETURN NULL;
  N = CHAR_LENGTH(S);
  IF (N = 0) THEN
    RETURN '';
  K = SUBSTRING(S FROM 1 FOR 1);
  P = POSITION(K IN LETTERS);
  PREV = IIF(P > 0, SUBSTRING(CODES FROM P FOR 1), '');
  I = 2;
  WHILE (I <= N) DO
  BEGIN
    C = SUBSTRING(S FROM I FOR 1);
    IF (POSITION(C IN '0123456789') > 0) THEN
    BEGIN
      K = K || C;
      PREV = '';
    END
    ELSE
    BEGIN
      P = POSITION(C IN LETTERS);
      IF (P > 0) THEN
      BEGIN
        G = SUBSTRING(CODES FROM P FOR 1);
        IF (G <> PREV) THEN
          K = K || G;
        PREV = G;
      END
      ELSE
        PREV = '';
    END
    I = I + 1;
  END
  RETURN K;
END
^

-- The object search: names with their codes (the first six columns are listed as texts).
CREATE VIEW VCLADR (NAME, CREGN, CDIST, CTOWN, CPNKT, CSTRT, SOCR, IDN, IDS, IDX, IDXMAX,
                    STATUS, LVL, INDX) AS
  SELECT N.NAME, A.CODREG, A.CODDISTR, A.CODTOWN, A.CODPUNKT, A.CODSTREET, S.SOCR,
         A.IDN, A.IDS, A.IDX, A.IDXMAX, A.STATUS, A.LVL, A.INDX
  FROM CLADR2 A
  JOIN CLNAME N ON N.IDN = A.IDN
  JOIN CLSOCR S ON S.IDS = A.IDS
^

-- "NAME SOCR" of the object with exactly these codes; no row when there is none.
-- Negative codes count as 0.
CREATE PROCEDURE GET_OBJECT (
  CODREG    INTEGER,
  CODDISTR  INTEGER,
  CODTOWN   INTEGER,
  CODPUNKT  INTEGER,
  CODSTREET INTEGER)
RETURNS (OBJECT_TEXT VARCHAR(60) CHARACTER SET WIN1251)
AS
BEGIN
  FOR SELECT N.NAME || ' ' || S.SOCR
      FROM CLADR2 A
      JOIN CLNAME N ON N.IDN = A.IDN
      JOIN CLSOCR S ON S.IDS = A.IDS
      WHERE A.CODREG = MAXVALUE(COALESCE(:CODREG, 0), 0)
        AND A.CODDISTR = MAXVALUE(COALESCE(:CODDISTR, 0), 0)
        AND A.CODTOWN = MAXVALUE(COALESCE(:CODTOWN, 0), 0)
        AND A.CODPUNKT = MAXVALUE(COALESCE(:CODPUNKT, 0), 0)
        AND A.CODSTREET = MAXVALUE(COALESCE(:CODSTREET, 0), 0)
      INTO :OBJECT_TEXT
  DO
    SUSPEND;
END
^

-- The address of an object as the check engine reads it:
--   "index,region SOCR,district SOCR,town SOCR,locality SOCR,street SOCR,house,building,flat"
-- Each level holds "NAME SOCR" of the object with the codes down to that level (deeper
-- codes 0), or nothing when that code is 0 or no such object exists; every position is
-- kept. The index is IDX when above 0, else the deepest object's own (or inherited)
-- index; six digits, empty when there is none. House, building and flat go in verbatim.
-- Negative codes count as 0. No row when no code is above 0 or the deepest object does
-- not exist.
CREATE PROCEDURE GET_ADDRESS2 (
  CODREG    INTEGER,
  CODDISTR  INTEGER,
  CODTOWN   INTEGER,
  CODPUNKT  INTEGER,
  CODSTREET INTEGER,
  IDX       INTEGER,
  HOUSE     VARCHAR(15) CHARACTER SET WIN1251,
  KORP      VARCHAR(15) CHARACTER SET WIN1251,
  FLAT      VARCHAR(15) CHARACTER SET WIN1251)
RETURNS (ADDRESS VARCHAR(400) CHARACTER SET WIN1251)
AS
  DECLARE FUNCTION OBJ_TEXT (R INTEGER, D INTEGER, T INTEGER, P INTEGER, S INTEGER)
    RETURNS VARCHAR(60) CHARACTER SET WIN1251
  AS
    DECLARE VARIABLE TXT VARCHAR(60) CHARACTER SET WIN1251;
  BEGIN
    TXT = '';
    SELECT FIRST 1 N.NAME || ' ' || S.SOCR
    FROM CLADR2 A
    JOIN CLNAME N ON N.IDN = A.IDN
    JOIN CLSOCR S ON S.IDS = A.IDS
    WHERE A.CODREG = :R AND A.CODDISTR = :D AND A.CODTOWN = :T
      AND A.CODPUNKT = :P AND A.CODSTREET = :S
    INTO :TXT;
    RETURN COALESCE(TXT, '');
  END
  DECLARE VARIABLE C1 INTEGER;
  DECLARE VARIABLE C2 INTEGER;
  DECLARE VARIABLE C3 INTEGER;
  DECLARE VARIABLE C4 INTEGER;
  DECLARE VARIABLE C5 INTEGER;
  DECLARE VARIABLE OWN_INDEX INTEGER;
  DECLARE VARIABLE USED_INDEX INTEGER;
  DECLARE VARIABLE INDEX_TEXT VARCHAR(12) CHARACTER SET WIN1251;
BEGIN
  C1 = MAXVALUE(COALESCE(CODREG, 0), 0);
  C2 = MAXVALUE(COALESCE(CODDISTR, 0), 0);
  C3 = MAXVALUE(COALESCE(CODTOWN, 0), 0);
  C4 = MAXVALUE(COALESCE(CODPUNKT, 0), 0);
  C5 = MAXVALUE(COALESCE(CODSTREET, 0), 0);
  IF (C1 + C2 + C3 + C4 + C5 = 0) THEN
    EXIT;
  OWN_INDEX = NULL;
  SELECT FIRST 1 A.INDX FROM CLADR2 A
  WHERE A.CODREG = :C1 AND A.CODDISTR = :C2 AND A.CODTOWN = :C3
    AND A.CODPUNKT = :C4 AND A.CODSTREET = :C5
  INTO :OWN_INDEX;
  IF (OWN_INDEX IS NULL) THEN
    EXIT;
  USED_INDEX = IIF(COALESCE(IDX, 0) > 0, IDX, OWN_INDEX);
  INDEX_TEXT = '';
  IF (USED_INDEX > 0) THEN
  BEGIN
    INDEX_TEXT = CAST(USED_INDEX AS VARCHAR(12));
    IF (CHAR_LENGTH(INDEX_TEXT) < 6) THEN
      INDEX_TEXT = LPAD(INDEX_TEXT, 6, '0');
  END
  ADDRESS = INDEX_TEXT
    || ',' || IIF(C1 > 0, OBJ_TEXT(C1, 0, 0, 0, 0), '')
    || ',' || IIF(C2 > 0, OBJ_TEXT(C1, C2, 0, 0, 0), '')
    || ',' || IIF(C3 > 0, OBJ_TEXT(C1, C2, C3, 0, 0), '')
    || ',' || IIF(C4 > 0, OBJ_TEXT(C1, C2, C3, C4, 0), '')
    || ',' || IIF(C5 > 0, OBJ_TEXT(C1, C2, C3, C4, C5), '')
    || ',' || COALESCE(HOUSE, '')
    || ',' || COALESCE(KORP, '')
    || ',' || COALESCE(FLAT, '');
  SUSPEND;
END
^

-- Former names: a renamed or moved object (a historical row of KLADR.DBF or STREET.DBF,
-- followed through ALTNAMES.DBF, or renamed in place) under its old name and type, with the
-- codes of the actual object it became.
CREATE TABLE CLALTNAME (
  NAME      VARCHAR(40) CHARACTER SET WIN1251 NOT NULL,
  SOCR      VARCHAR(10) CHARACTER SET WIN1251 NOT NULL,
  CODREG    INTEGER NOT NULL,
  CODDISTR  INTEGER NOT NULL,
  CODTOWN   INTEGER NOT NULL,
  CODPUNKT  INTEGER NOT NULL,
  CODSTREET INTEGER NOT NULL
)
^

-- House lists of DOMA.DBF: the houses of a street (or of an object, street 0) as KLADR
-- writes them ("Н(1-35)", "Ч(2-68)", "1,3,5А,7к1"), the building of a one-house row, and
-- the row's postal index (0 when empty).
CREATE TABLE CLHOUSE (
  CODREG    INTEGER NOT NULL,
  CODDISTR  INTEGER NOT NULL,
  CODTOWN   INTEGER NOT NULL,
  CODPUNKT  INTEGER NOT NULL,
  CODSTREET INTEGER NOT NULL,
  NAME      VARCHAR(40) CHARACTER SET WIN1251 NOT NULL,
  KORP      VARCHAR(10) CHARACTER SET WIN1251 NOT NULL,
  INDX      INTEGER NOT NULL
)
^

-- The postal index line cut into segments LO..HI, each with the smallest IDXMAX of the
-- objects serving every index of it (indexes no object serves have no segment). The
-- postal index lookup reads the segment of its index first and starts its walk over
-- CLADR2_IDXMAX at that IDXMAX, so an index in a gap costs no more than one in use.
CREATE TABLE CLIDXSEG (
  LO     INTEGER NOT NULL,
  HI     INTEGER NOT NULL,
  IDXMAX INTEGER NOT NULL
)
^

-- What the importer records about the database it built, a row per fact:
--   CONTENT_XXH3  the 64-bit XXH3 checksum (16 hex digits) of the rows of every other
--                 table, computed by the importer when the load is complete; a reader
--                 that computes it again learns whether the content changed since.
CREATE TABLE CLINFO (
  NAME VARCHAR(31) CHARACTER SET WIN1251 NOT NULL PRIMARY KEY,
  VAL  VARCHAR(255) CHARACTER SET WIN1251 NOT NULL
)
^

-- The state address register (GAR) beside KLADR: filled only by the register's importer
-- (norvik-cli import-gar); a classifier imported from KLADR has these tables empty.
-- The register ids of an object or street: its CLADR2 codes, OBJECTID and OBJECTGUID,
-- KLADRCODE (the register's CODE parameter, NULL when the object has none) and the
-- OKATO, OKTMO and postal index parameters (NULL when the register gives none).
CREATE TABLE CLGAROBJ (
  CODREG     INTEGER NOT NULL,
  CODDISTR   INTEGER NOT NULL,
  CODTOWN    INTEGER NOT NULL,
  CODPUNKT   INTEGER NOT NULL,
  CODSTREET  INTEGER NOT NULL,
  OBJECTID   BIGINT NOT NULL,
  OBJECTGUID CHAR(36) CHARACTER SET WIN1251 NOT NULL,
  KLADRCODE  VARCHAR(17) CHARACTER SET WIN1251,
  OKATO      VARCHAR(11) CHARACTER SET WIN1251,
  OKTMO      VARCHAR(11) CHARACTER SET WIN1251,
  POSTINDEX  INTEGER
)
^

-- The register's houses: the codes of the street (or object) they stand on, the number
-- and building as the house lists write them (upper case), the ids and parameters.
CREATE TABLE CLGARHOUSE (
  CODREG     INTEGER NOT NULL,
  CODDISTR   INTEGER NOT NULL,
  CODTOWN    INTEGER NOT NULL,
  CODPUNKT   INTEGER NOT NULL,
  CODSTREET  INTEGER NOT NULL,
  HOUSENUM   VARCHAR(40) CHARACTER SET WIN1251 NOT NULL,
  KORP       VARCHAR(10) CHARACTER SET WIN1251 NOT NULL,
  OBJECTID   BIGINT NOT NULL,
  OBJECTGUID CHAR(36) CHARACTER SET WIN1251 NOT NULL,
  OKATO      VARCHAR(11) CHARACTER SET WIN1251,
  OKTMO      VARCHAR(11) CHARACTER SET WIN1251,
  POSTINDEX  INTEGER
)
^

-- @after-load

-- CLADR2 --------------------------------------------------------------------------------
-- Lookups by name (IDN), by name and type, and by name, type and the codes of a context.
ALTER TABLE CLADR2 ADD CONSTRAINT PK_CLADR2
  PRIMARY KEY (IDN, IDS, CODREG, CODDISTR, CODTOWN, CODPUNKT, CODSTREET)
^
-- Lookups by name and the codes of a context without a type (the type of a name in a
-- context; the word index joined to the objects of a region, district or town). With it
-- the engine no longer intersects the name's rows with all rows of the region.
CREATE UNIQUE INDEX CLADR2_IDN_CODES ON CLADR2 (IDN, CODREG, CODDISTR, CODTOWN, CODPUNKT,
  CODSTREET)
^
-- The rows of a name, and of a name and type, in the order a lookup by name (and type)
-- gives them (equal keys of an index lie in the order of their rows), read one at a time:
-- the engines take the first row or two of names and pairs that may have tens of thousands.
CREATE INDEX CLADR2_IDN ON CLADR2 (IDN)
^
CREATE INDEX CLADR2_IDN_IDS ON CLADR2 (IDN, IDS)
^
-- The regions bearing a name (level 1), without reading the name's other rows.
CREATE INDEX CLADR2_IDN_LVL ON CLADR2 (IDN, LVL)
^
-- The most local object of a name (highest CODTOWN, then CODPUNKT), nationwide, in a
-- region or in a district: the first entry of these descending indexes, the first row of
-- equal ones first.
CREATE DESCENDING INDEX CLADR2_BEST_NAME ON CLADR2 (IDN, CODTOWN, CODPUNKT)
^
CREATE DESCENDING INDEX CLADR2_BEST_REGION ON CLADR2 (IDN, CODREG, CODTOWN, CODPUNKT)
^
CREATE DESCENDING INDEX CLADR2_BEST_DISTRICT ON CLADR2 (IDN, CODREG, CODDISTR, CODTOWN,
  CODPUNKT)
^
-- Code filters: the object with given codes (procedures, level lists of the restore page,
-- the district or region of a postal index), every prefix of the five codes.
CREATE UNIQUE INDEX CLADR2_CODES ON CLADR2 (CODREG, CODDISTR, CODTOWN, CODPUNKT, CODSTREET)
^
-- Postal index ranges: "?IDX between IDX and IDXMAX order by IDXMAX" walks this index
-- upwards from the index and stops at the first row whose IDX is low enough, which for an
-- index in use is a few rows on. There is deliberately no index on IDX: the engine would
-- then first mark every row with IDX up to the index (most of the table) on every call.
-- Alone, the walk would read every row above an index that lies in a gap (served only by
-- a wide range, or by none) before it finds the row or reports nothing; CLIDXSEG gives the
-- lookup the IDXMAX to start from.
-- The importer writes the rows in order of IDXMAX, deeper levels first among equal
-- IDXMAX; the index keeps equal keys in that order, so among ranges ending at the same
-- index the most local object comes first.
CREATE INDEX CLADR2_IDXMAX ON CLADR2 (IDXMAX)
^
-- The segment of an index: the last one starting at or below it.
CREATE DESCENDING INDEX CLIDXSEG_LO ON CLIDXSEG (LO)
^

-- CLNAME --------------------------------------------------------------------------------
-- Exact names and name prefixes (STARTING WITH).
ALTER TABLE CLNAME ADD CONSTRAINT PK_CLNAME PRIMARY KEY (NAME)
^
-- The name of an IDN.
CREATE UNIQUE INDEX CLNAME_IDN ON CLNAME (IDN)
^
-- Names by sound: SOUNDEXC(NAME) = ?.
CREATE INDEX CLNAME_SOUND ON CLNAME COMPUTED BY (SOUNDEXC(NAME))
^

-- CLSOCR, CLABBR ------------------------------------------------------------------------
CREATE UNIQUE INDEX CLSOCR_SOCR ON CLSOCR (SOCR)
^
CREATE UNIQUE INDEX CLSOCR_IDS ON CLSOCR (IDS)
^
CREATE UNIQUE INDEX CLABBR_SOCR ON CLABBR (SOCR)
^

-- CLWORDS, WLIST ------------------------------------------------------------------------
CREATE UNIQUE INDEX CLWORDS_WRD ON CLWORDS (WRD)
^
CREATE UNIQUE INDEX CLWORDS_IDW ON CLWORDS (IDW)
^
-- Words by sound: SOUNDEXC(WRD) = ?.
CREATE INDEX CLWORDS_SOUND ON CLWORDS COMPUTED BY (SOUNDEXC(WRD))
^
-- The names holding a word, and the words of a name.
CREATE UNIQUE INDEX WLIST_IDW_IDN ON WLIST (IDW, IDN)
^
CREATE INDEX WLIST_IDN ON WLIST (IDN)
^

-- CLATD ---------------------------------------------------------------------------------
CREATE UNIQUE INDEX CLATD_CODES ON CLATD (CREGN, CDIST, CTOWN, CPNKT, CSTRT)
^

-- CLGAROBJ, CLGARHOUSE -----------------------------------------------------------------
-- The register ids of the object with given codes; the houses of a street by number.
CREATE UNIQUE INDEX CLGAROBJ_CODES ON CLGAROBJ (CODREG, CODDISTR, CODTOWN, CODPUNKT,
  CODSTREET)
^
CREATE INDEX CLGARHOUSE_CODES ON CLGARHOUSE (CODREG, CODDISTR, CODTOWN, CODPUNKT, CODSTREET,
  HOUSENUM)
^

-- Statistics of every index, now that the data is in.
SET STATISTICS INDEX PK_CLADR2
^
SET STATISTICS INDEX CLADR2_IDN_CODES
^
SET STATISTICS INDEX CLADR2_IDN
^
SET STATISTICS INDEX CLADR2_IDN_IDS
^
SET STATISTICS INDEX CLADR2_IDN_LVL
^
SET STATISTICS INDEX CLADR2_BEST_NAME
^
SET STATISTICS INDEX CLADR2_BEST_REGION
^
SET STATISTICS INDEX CLADR2_BEST_DISTRICT
^
SET STATISTICS INDEX CLADR2_CODES
^
SET STATISTICS INDEX CLADR2_IDXMAX
^
SET STATISTICS INDEX CLIDXSEG_LO
^
SET STATISTICS INDEX PK_CLNAME
^
SET STATISTICS INDEX CLNAME_IDN
^
SET STATISTICS INDEX CLNAME_SOUND
^
SET STATISTICS INDEX CLSOCR_SOCR
^
SET STATISTICS INDEX CLSOCR_IDS
^
SET STATISTICS INDEX CLABBR_SOCR
^
SET STATISTICS INDEX CLWORDS_WRD
^
SET STATISTICS INDEX CLWORDS_IDW
^
SET STATISTICS INDEX CLWORDS_SOUND
^
SET STATISTICS INDEX WLIST_IDW_IDN
^
SET STATISTICS INDEX WLIST_IDN
^
SET STATISTICS INDEX CLATD_CODES
^
SET STATISTICS INDEX CLGAROBJ_CODES
^
SET STATISTICS INDEX CLGARHOUSE_CODES
^

SET TERM ; ^
