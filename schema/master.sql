-- Main database (MASTER.MDB): the company record, the settings, the masters
-- and the report work tables.
--
-- Declared types are read by the data layer:
--   SMALLINT  16-bit whole number      INTEGER   32-bit whole number
--   CURRENCY  Currency's raw 64-bit value (ten-thousandths)
--   TEXT      text kept exactly as written (codes keep their leading zeros)
--   DATETIME  ISO date text
-- Only key columns are NOT NULL: every other column may hold Null, and the
-- program reads Null as "" or 0.
-- Product codes compare without regard to letter case wherever they are kept.

-- The one company row: name and address, fiscal period, closing and payment
-- days, tax and rounding settings, price-rank rates and four bank accounts.
CREATE TABLE Com (
    Kaisya    TEXT,
    Tenmei    TEXT,
    Ryaku     TEXT,
    Tel       TEXT,
    Fax       TEXT,
    Yubin     TEXT,
    Addr1     TEXT,
    Addr2     TEXT,
    sTuki     SMALLINT,
    Ki        SMALLINT,
    SKai      TEXT,          -- yyyymmdd
    EKai      TEXT,          -- yyyymmdd
    Sime      SMALLINT,
    sDate     SMALLINT,
    Zeituuchi SMALLINT,
    HsuType   SMALLINT,
    Hsu       SMALLINT,
    Hiz       SMALLINT,
    Kake1     CURRENCY,
    Kake2     CURRENCY,
    Kake3     CURRENCY,
    Kake4     CURRENCY,
    Kake5     CURRENCY,
    Zeiritu   CURRENCY,
    Bank1     TEXT,
    Bank2     TEXT,
    Bank3     TEXT,
    Bank4     TEXT,
    Mise1     TEXT,
    Mise2     TEXT,
    Mise3     TEXT,
    Mise4     TEXT,
    shurui1   SMALLINT,
    shurui2   SMALLINT,
    shurui3   SMALLINT,
    shurui4   SMALLINT,
    koza1     TEXT,
    koza2     TEXT,
    koza3     TEXT,
    koza4     TEXT
);

-- Numbered switches and texts: screen scale, print options, password digest,
-- print-style lists and the main-menu entries (20001 and up).
CREATE TABLE zSysFunc (
    Code     INTEGER NOT NULL,
    contents TEXT,
    PRIMARY KEY (Code)
);

-- Options by number: backup folder (5), backup at quit (15), tax-rate switch
-- date (725) and the rate after it (726).
CREATE TABLE UserOP (
    Code     SMALLINT NOT NULL,
    contents TEXT,
    PRIMARY KEY (Code)
);

-- The one memo text; only its first row is used.
CREATE TABLE Tek (
    Tekiyo TEXT
);

-- Postal codes of up to five characters and their addresses. Several rows
-- may share a code; the code is looked up as a number.
CREATE TABLE Zip (
    Code INTEGER,
    Addr TEXT
);
CREATE INDEX Zip_Code ON Zip (Code);

-- Seven-digit postal codes and their addresses, as Zip.
CREATE TABLE Zip7 (
    Code INTEGER,
    Addr TEXT
);
CREATE INDEX Zip7_Code ON Zip7 (Code);

-- Customer categories.
CREATE TABLE Tbn (
    Code  SMALLINT NOT NULL,
    kana  TEXT,
    Namae TEXT,
    Ryaku TEXT,
    PRIMARY KEY (Code)
);

-- Supplier categories.
CREATE TABLE Sbn (
    Code  SMALLINT NOT NULL,
    kana  TEXT,
    Namae TEXT,
    Ryaku TEXT,
    PRIMARY KEY (Code)
);

-- Product categories.
CREATE TABLE Hbn (
    Code  SMALLINT NOT NULL,
    kana  TEXT,
    Namae TEXT,
    Ryaku TEXT,
    PRIMARY KEY (Code)
);

-- Areas.
CREATE TABLE Cku (
    Code  SMALLINT NOT NULL,
    kana  TEXT,
    Namae TEXT,
    Ryaku TEXT,
    PRIMARY KEY (Code)
);

-- Titles of contact persons.
CREATE TABLE Chi (
    Code  SMALLINT NOT NULL,
    kana  TEXT,
    Namae TEXT,
    Ryaku TEXT,
    PRIMARY KEY (Code)
);

-- Customers: name and address, category, staff and the terms applied to
-- their slips (closing day, tax notice, rounding, receipt kind, collection).
CREATE TABLE Tor (
    Code       INTEGER NOT NULL,
    TbnCode    SMALLINT,
    kana       TEXT,
    Namae      TEXT,
    Tenmei     TEXT,
    Ryaku      TEXT,
    ChiCode    SMALLINT,
    Ttantou    TEXT,
    KeishoCode SMALLINT,
    Tel        TEXT,
    Fax        TEXT,
    Yubin      TEXT,
    Addr1      TEXT,
    Addr2      TEXT,
    TanCode    SMALLINT,
    RCode      SMALLINT,
    Zeituuchi  SMALLINT,
    HsuType    SMALLINT,
    Hsu        SMALLINT,
    Sime       SMALLINT,
    Shicode    SMALLINT,
    KTuki      SMALLINT,
    KHi        SMALLINT,
    UMax       CURRENCY,
    CkuCode    SMALLINT,
    Seikyu     INTEGER,      -- billing customer's code
    BankCode   SMALLINT,
    PRIMARY KEY (Code)
);

-- Suppliers: as customers, plus whose closing day applies and the data for
-- bank transfers to them.
CREATE TABLE Sir (
    Code       INTEGER NOT NULL,
    SbnCode    SMALLINT,
    kana       TEXT,
    Namae      TEXT,
    Tenmei     TEXT,
    Ryaku      TEXT,
    ChiCode    SMALLINT,
    Stantou    TEXT,
    KeishoCode SMALLINT,
    Tel        TEXT,
    Fax        TEXT,
    Yubin      TEXT,
    Addr1      TEXT,
    Addr2      TEXT,
    Zeituuchi  SMALLINT,
    HsuType    SMALLINT,
    Hsu        SMALLINT,
    SimeFlag   SMALLINT,
    Sime       SMALLINT,
    Shicode    SMALLINT,
    Bank       TEXT,
    Mise       TEXT,
    Shurui     SMALLINT,
    Koza       TEXT,
    BKana      TEXT,
    FCode      SMALLINT,
    aCode      SMALLINT,
    Tesuryo    SMALLINT,
    Saito      SMALLINT,
    TanCode    SMALLINT,
    CkuCode    SMALLINT,
    Shiharai   INTEGER,      -- payee's supplier code, as wide as supplier codes
    PRIMARY KEY (Code)
);

-- Products: 13-character code (all-digit codes padded with zeros), category,
-- names, tax class and the selling and purchase prices.
CREATE TABLE Hin (
    Code    TEXT COLLATE NOCASE NOT NULL,
    HbnCode SMALLINT,
    kana    TEXT,
    Namae   TEXT,
    Ryaku   TEXT,
    ZeiFlag SMALLINT,
    UTanka  CURRENCY,
    STanka  CURRENCY,
    PRIMARY KEY (Code)
);

-- Delivery destinations, numbered per customer, with how each is billed.
CREATE TABLE Nou (
    TorCode    INTEGER NOT NULL,
    Code       INTEGER NOT NULL,
    kana       TEXT,
    Namae      TEXT,
    Ryaku      TEXT,
    Tenmei     TEXT,
    ChiCode    SMALLINT,
    Ntantou    TEXT,
    KeishoCode SMALLINT,
    Yubin      TEXT,
    Addr1      TEXT,
    Addr2      TEXT,
    Tel        TEXT,
    Fax        TEXT,
    SeiFlag    SMALLINT,
    CkuCode    SMALLINT,
    PRIMARY KEY (TorCode, Code)
);

-- Special unit prices per customer and product.
CREATE TABLE Tka (
    TorCode INTEGER NOT NULL,
    HinCode TEXT COLLATE NOCASE NOT NULL,
    Tanka   CURRENCY,
    PRIMARY KEY (TorCode, HinCode)
);

-- Special unit prices per supplier and product.
CREATE TABLE Ska (
    SirCode INTEGER NOT NULL,
    HinCode TEXT COLLATE NOCASE NOT NULL,
    Tanka   CURRENCY,
    PRIMARY KEY (SirCode, HinCode)
);

-- Special selling prices per customer, delivery destination and product.
CREATE TABLE Nka (
    TorCode INTEGER NOT NULL,
    NouCode INTEGER NOT NULL,
    HinCode TEXT COLLATE NOCASE NOT NULL,
    Tanka   CURRENCY,
    PRIMARY KEY (TorCode, NouCode, HinCode)
);

-- Staff.
CREATE TABLE Tan (
    Code     SMALLINT NOT NULL,
    kana     TEXT,
    Namae    TEXT,
    Ryaku    TEXT,
    TanLevel SMALLINT,
    PRIMARY KEY (Code)
);

-- Work table of the customer and supplier ledger lists: the slip lines,
-- receipts or payments of the last listing. The first columns are those of
-- the sales line table, in its order, so a sales line copies over whole.
CREATE TABLE Mei (
    Dno      INTEGER,
    Eda      SMALLINT,
    Kubun    SMALLINT,
    Hizuke   DATETIME,
    HinCode  TEXT COLLATE NOCASE,
    HinNamae TEXT,
    Suu      INTEGER,
    STanka   CURRENCY,
    sGaku    CURRENCY,
    UTanka   CURRENCY,
    UGaku    CURRENCY,
    TorCode  INTEGER,
    ZeiGaku  CURRENCY,
    ZeiFlag  SMALLINT,
    EigCode  SMALLINT,
    Getudo   SMALLINT,
    ThiFlag  SMALLINT,
    Ngaku    CURRENCY,       -- receipt amount
    Nnaiyo   TEXT,           -- receipt text
    UriFlag  TEXT            -- "*" on receipt and payment rows
);

-- Work table of the sales analysis by staff: one row per staff member of
-- the last run.
CREATE TABLE MeiT (
    Code  INTEGER NOT NULL,
    Namae TEXT,
    UGaku CURRENCY,
    HGaku CURRENCY,
    NGaku CURRENCY,
    KGaku CURRENCY,
    SGaku CURRENCY,
    Arari CURRENCY,
    PRIMARY KEY (Code)
);
