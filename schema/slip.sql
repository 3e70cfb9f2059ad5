-- Slip database of one fiscal year (<year>/SLIP.MDB): the offices with their
-- running numbers, the slips and the ledgers. It is attached to the main
-- database, so its tables are reached by their plain names.
--
-- Declared types are read by the data layer:
--   SMALLINT  16-bit whole number      INTEGER   32-bit whole number
--   CURRENCY  Currency's raw 64-bit value (ten-thousandths)
--   TEXT      text kept exactly as written (codes keep their leading zeros)
--   DATETIME  ISO date text
-- Only key columns are NOT NULL: every other column may hold Null, and the
-- program reads Null as "" or 0.
-- Product codes compare without regard to letter case wherever they are kept.
-- Negative slip numbers are reversal rows of posted slips; negative billing
-- months in the ledger month tables are work rows of one posting run.

-- Business offices and the next number to offer per slip kind.
CREATE TABLE Eig (
    Code     SMALLINT NOT NULL,
    Namae    TEXT,
    DurNo    INTEGER,
    DsrNo    INTEGER,
    DnyNo    INTEGER,
    DshNo    INTEGER,
    SeikyuNo INTEGER,
    PRIMARY KEY (Code)
);

-- Sales slip headers.
CREATE TABLE Dur (
    Dno     INTEGER NOT NULL,
    Hizuke  DATETIME,
    TanCode INTEGER,
    TbnCode INTEGER,
    TorCode INTEGER,
    Tekiyo  TEXT,
    SNo     INTEGER,
    Kubun   SMALLINT,        -- 0 credit, 1 cash
    NouCode INTEGER,
    EigCode SMALLINT NOT NULL,
    PRIMARY KEY (EigCode, Dno)
);
CREATE INDEX IF NOT EXISTS Dur_TorCode ON Dur (TorCode, NouCode);
-- One customer's slips of an office by date (invoices, slip list); an office's by date (staff analysis).
CREATE INDEX IF NOT EXISTS Dur_Account ON Dur (TorCode, EigCode, Hizuke);
CREATE INDEX IF NOT EXISTS Dur_Hizuke ON Dur (EigCode, Hizuke);
-- A billing account's slips of an office (customer, destination; a sales line counts for its
-- header's): the month tax of the accounts a day touches and the invoices of a closing day go
-- from them to their month's lines (Dud_Month).
CREATE INDEX IF NOT EXISTS Dur_Bill ON Dur (TorCode, EigCode, NouCode, Dno);

-- Sales slip lines.
CREATE TABLE Dud (
    Dno      INTEGER NOT NULL,
    Eda      SMALLINT NOT NULL,
    Kubun    SMALLINT,       -- 0 sale, 1 return, 2 discount, 3 expense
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
    EigCode  SMALLINT NOT NULL,
    Getudo   SMALLINT,
    ThiFlag  SMALLINT,       -- -1 not yet posted, 0 posted
    PRIMARY KEY (EigCode, Dno, Eda)
);
-- The pending lines only: once posted, a line leaves the index.
CREATE INDEX IF NOT EXISTS Dud_Pending ON Dud (ThiFlag) WHERE ThiFlag <> 0;
-- A billing month's lines with what its tax needs: the month tax reads them without the rows.
CREATE INDEX IF NOT EXISTS Dud_Month ON Dud (Getudo, EigCode, Dno, ZeiFlag, Hizuke, UGaku, ZeiGaku);
CREATE INDEX IF NOT EXISTS Dud_HinCode ON Dud (HinCode);
-- One customer's lines by date (ledger list, monthly record, daily report).
CREATE INDEX IF NOT EXISTS Dud_Account ON Dud (TorCode, Hizuke);

-- Purchase slip headers.
CREATE TABLE Dsr (
    Dno     INTEGER NOT NULL,
    Hizuke  DATETIME,
    TanCode INTEGER,
    SbnCode INTEGER,
    SirCode INTEGER,
    Tekiyo  TEXT,
    SNo     INTEGER,
    Kubun   SMALLINT,        -- 0 credit, 1 cash
    EigCode SMALLINT NOT NULL,
    PRIMARY KEY (EigCode, Dno)
);
CREATE INDEX IF NOT EXISTS Dsr_SirCode ON Dsr (SirCode);
CREATE INDEX IF NOT EXISTS Dsr_Account ON Dsr (SirCode, EigCode, Hizuke);

-- Purchase slip lines. SizNamae, IriSuu and TniCode are carried but never
-- filled by the program.
CREATE TABLE Dsd (
    Dno      INTEGER NOT NULL,
    Eda      SMALLINT NOT NULL,
    Kubun    SMALLINT,       -- 0 purchase, 1 return, 2 discount, 3 expense
    Hizuke   DATETIME,
    HinCode  TEXT COLLATE NOCASE,
    HinNamae TEXT,
    Suu      INTEGER,
    STanka   CURRENCY,
    sGaku    CURRENCY,
    UTanka   CURRENCY,
    UGaku    CURRENCY,
    SirCode  INTEGER,
    ZeiGaku  CURRENCY,
    ZeiFlag  SMALLINT,
    EigCode  SMALLINT NOT NULL,
    Getudo   SMALLINT,
    ThiFlag  SMALLINT,       -- -1 not yet posted, 0 posted
    SizNamae TEXT,
    IriSuu   INTEGER,
    TniCode  SMALLINT,
    PRIMARY KEY (EigCode, Dno, Eda)
);
CREATE INDEX IF NOT EXISTS Dsd_Pending ON Dsd (ThiFlag) WHERE ThiFlag <> 0;
-- A supplier's billing month at an office with what its tax needs: the month tax reads the lines of
-- the accounts a day touches without the rows.
CREATE INDEX IF NOT EXISTS Dsd_SupplierMonth ON Dsd (Getudo, EigCode, SirCode, Dno, ZeiFlag, Hizuke, UGaku, ZeiGaku);
CREATE INDEX IF NOT EXISTS Dsd_SirCode ON Dsd (SirCode);
CREATE INDEX IF NOT EXISTS Dsd_HinCode ON Dsd (HinCode);
CREATE INDEX IF NOT EXISTS Dsd_Account ON Dsd (SirCode, Hizuke);

-- Receipts from customers: one row per receipt kind and amount, the header
-- values repeated on every row of a slip.
CREATE TABLE Dny (
    Dno     INTEGER NOT NULL,
    Eda     SMALLINT NOT NULL,
    Hizuke  DATETIME,
    TanCode INTEGER,
    TbnCode INTEGER,
    TorCode INTEGER,
    NouCode INTEGER,
    Kubun   SMALLINT,        -- receipt kind 1..6
    Nnaiyo  TEXT,
    NGaku   CURRENCY,
    NNo     INTEGER,
    Getudo  SMALLINT,
    EigCode SMALLINT NOT NULL,
    PRIMARY KEY (EigCode, Dno, Eda)
);
CREATE INDEX IF NOT EXISTS Dny_TorCode ON Dny (TorCode, NouCode);
CREATE INDEX IF NOT EXISTS Dny_Getudo ON Dny (Getudo);
CREATE INDEX IF NOT EXISTS Dny_Account ON Dny (TorCode, EigCode, Hizuke);

-- Payments to suppliers, laid out as the receipts.
CREATE TABLE Dsh (
    Dno     INTEGER NOT NULL,
    Eda     SMALLINT NOT NULL,
    Hizuke  DATETIME,
    TanCode INTEGER,
    SbnCode INTEGER,
    SirCode INTEGER,
    Kubun   SMALLINT,        -- payment kind 1..6
    Snaiyo  TEXT,
    sGaku   CURRENCY,
    SNo     INTEGER,
    Getudo  SMALLINT,
    EigCode SMALLINT NOT NULL,
    PRIMARY KEY (EigCode, Dno, Eda)
);
CREATE INDEX IF NOT EXISTS Dsh_SirCode ON Dsh (SirCode);
CREATE INDEX IF NOT EXISTS Dsh_Getudo ON Dsh (Getudo);
CREATE INDEX IF NOT EXISTS Dsh_Account ON Dsh (SirCode, EigCode, Hizuke);

-- Product ledger heads: one per product and office, with the stock after
-- the last fiscal month.
CREATE TABLE Thi (
    HinCode  TEXT COLLATE NOCASE NOT NULL,
    EigCode  SMALLINT NOT NULL,
    HinNamae TEXT,
    HbnCode  SMALLINT,
    Zan      INTEGER,
    PRIMARY KEY (HinCode, EigCode)
);

-- Product ledger months: quantities and amounts bought and sold by line
-- kind, and the stock, per calendar month (13: carry row).
CREATE TABLE ThiD (
    HinCode TEXT COLLATE NOCASE NOT NULL,
    EigCode SMALLINT NOT NULL,
    Getudo  SMALLINT NOT NULL,
    SSuu    INTEGER,
    SGaku   CURRENCY,
    SHGaku  CURRENCY,
    SNGaku  CURRENCY,
    SKGaku  CURRENCY,
    STotal  CURRENCY,
    USuu    INTEGER,
    UGaku   CURRENCY,
    UHGaku  CURRENCY,
    UNGaku  CURRENCY,
    UKGaku  CURRENCY,
    UTotal  CURRENCY,
    ZSuu    INTEGER,
    TSuu    INTEGER,
    KSuu    INTEGER,
    PRIMARY KEY (HinCode, EigCode, Getudo)
);
CREATE INDEX IF NOT EXISTS ThiD_Getudo ON ThiD (Getudo);

-- Customer ledger heads: one per customer (NouCode 0) or delivery
-- destination and office, with the balance after the last fiscal month.
CREATE TABLE Tto (
    TorCode  INTEGER NOT NULL,
    NouCode  INTEGER NOT NULL,
    EigCode  SMALLINT NOT NULL,
    TorNamae TEXT,
    TbnCode  SMALLINT,
    TbnNamae TEXT,
    NouNamae TEXT,
    Sime     SMALLINT,
    Nendo    INTEGER,
    SeiFlag  SMALLINT,
    Zan      CURRENCY,
    PRIMARY KEY (TorCode, NouCode, EigCode)
);

-- Customer ledger months: balance brought forward and the month's amounts,
-- per billing month (13: the next term's first period).
-- The key holds for the month rows; the work rows of a posting run (negative
-- Getudo) may repeat a key, as the tax before and after a rate switch does.
CREATE TABLE TtoD (
    TorCode    INTEGER NOT NULL,
    NouCode    INTEGER NOT NULL,
    EigCode    SMALLINT NOT NULL,
    Getudo     SMALLINT NOT NULL,
    Zenkaigaku CURRENCY,
    Gaku       CURRENCY,
    HGaku      CURRENCY,
    NGaku      CURRENCY,
    KGaku      CURRENCY,
    ZeiGaku    CURRENCY,
    KTotal     CURRENCY,
    Genkin     CURRENCY,
    Kogite     CURRENCY,
    Furikomi   CURRENCY,
    Tegata     CURRENCY,
    Sousai     CURRENCY,
    Chousei    CURRENCY,
    NTotal     CURRENCY
);
CREATE UNIQUE INDEX IF NOT EXISTS TtoD_Key ON TtoD (TorCode, NouCode, EigCode, Getudo)
    WHERE Getudo >= 0;
CREATE INDEX IF NOT EXISTS TtoD_Getudo ON TtoD (Getudo);
-- An office's month of every account, with what the invoice run reads of it: the closing day's
-- accounts then cost a few pages of this index instead of a page of the table each.
CREATE INDEX IF NOT EXISTS TtoD_Bill ON TtoD (EigCode, Getudo, TorCode, NouCode, KTotal, ZeiGaku);

-- Supplier ledger heads: one per supplier and office, with the balance after
-- the last fiscal month.
CREATE TABLE Tsi (
    SirCode  INTEGER NOT NULL,
    EigCode  SMALLINT NOT NULL,
    SirNamae TEXT,
    SbnCode  SMALLINT,
    SbnNamae TEXT,
    Sime     SMALLINT,
    Nendo    INTEGER,
    Zan      CURRENCY,
    PRIMARY KEY (SirCode, EigCode)
);

-- Supplier ledger months, laid out as the customer ledger months.
CREATE TABLE TsiD (
    SirCode    INTEGER NOT NULL,
    EigCode    SMALLINT NOT NULL,
    Getudo     SMALLINT NOT NULL,
    Zenkaigaku CURRENCY,
    Gaku       CURRENCY,
    HGaku      CURRENCY,
    NGaku      CURRENCY,
    KGaku      CURRENCY,
    ZeiGaku    CURRENCY,
    KTotal     CURRENCY,
    Genkin     CURRENCY,
    Kogite     CURRENCY,
    Furikomi   CURRENCY,
    Tegata     CURRENCY,
    Sousai     CURRENCY,
    Chousei    CURRENCY,
    NTotal     CURRENCY,
    PRIMARY KEY (SirCode, EigCode, Getudo)
);
CREATE INDEX IF NOT EXISTS TsiD_Getudo ON TsiD (Getudo);
