#include "Ed25519.h"

#include <QTest>

namespace {

// The first test vector of RFC 8032: a key, the empty message and its signature.
const QByteArray VectorPrivateKey =
    "-----BEGIN PRIVATE KEY-----\n"
    "MC4CAQAwBQYDK2VwBCIEIJ1hsZ3v/VpguoRK9JLsLMREScVpezJpGXA7rAMcrn9g\n"
    "-----END PRIVATE KEY-----\n";
const QByteArray VectorPublicKey = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
const QByteArray VectorSignature =
    "5VZDAMNgrHKQhuLMgG6CioSHfx645dl02HPgZSJJAVVfuIIVkKM7rMYeOXAc+bRr"
    "0lv18FlbviRlUUFDjnoQCw==";

const QByteArray EcPrivateKey = "-----BEGIN PRIVATE KEY-----\n"
                                "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgghGhyoP853EY5Sm7\n"
                                "hfNpb7FrCCCwYYjdsJEpRdpuw62hRANCAAS/gFKusI87T4J7oFuVnrc0fBpLztJn\n"
                                "H9IamhtKjQBSMHIR1YJPAh0AMT/DPeWjugUZK7XsSwK9S7z3jr37ACb+\n"
                                "-----END PRIVATE KEY-----\n";
const QByteArray X25519PrivateKey =
    "-----BEGIN PRIVATE KEY-----\n"
    "MC4CAQAwBQYDK2VuBCIEIBDF4xZUmVM0V5Cpb8372DTJxh+52cvvFeVLvHjrOkx8\n"
    "-----END PRIVATE KEY-----\n";
// An Ed25519 key encrypted with the passphrase "secret".
const QByteArray EncryptedPrivateKey =
    "-----BEGIN ENCRYPTED PRIVATE KEY-----\n"
    "MIGbMFcGCSqGSIb3DQEFDTBKMCkGCSqGSIb3DQEFDDAcBAhSr6VXYOeK4wICCAAw\n"
    "DAYIKoZIhvcNAgkFADAdBglghkgBZQMEAQIEEHTlbi2yqtqPgtXoNwN93b8EQHOB\n"
    "wyBJPIjgS0kVoUCiRb19vEY8OMyr1e/BoRxfOHQNNDn5qR61SOOsMEXJu+2Ooi1+\n"
    "MpvWrfACLv4oBGiDwio=\n"
    "-----END ENCRYPTED PRIVATE KEY-----\n";

struct KeyPair
{
    QByteArray privateKey;
    QByteArray publicKey;
};

KeyPair newKeyPair()
{
    KeyPair pair;
    QString errorText;
    if (!generateKeyPair(pair.privateKey, pair.publicKey, errorText)) {
        qFatal("key generation failed: %s", qPrintable(errorText));
    }
    return pair;
}

QByteArray signedBy(const KeyPair &pair, const QByteArray &data)
{
    QByteArray signature;
    QString errorText;
    if (!signData(pair.privateKey, data, signature, errorText)) {
        qFatal("signing failed: %s", qPrintable(errorText));
    }
    return signature;
}

} // namespace

class tst_Ed25519 : public QObject
{
    Q_OBJECT

private slots:
    void knownAnswer()
    {
        QByteArray publicKey;
        QByteArray signature;
        QString errorText;
        QVERIFY2(publicKeyOf(VectorPrivateKey, publicKey, errorText), qPrintable(errorText));
        QCOMPARE(publicKey, VectorPublicKey);
        QVERIFY2(signData(VectorPrivateKey, QByteArray(), signature, errorText),
                 qPrintable(errorText));
        QCOMPARE(signature, VectorSignature);
        QVERIFY(verifySignature(VectorPublicKey, QByteArray(), VectorSignature));
    }

    void generatedPairRoundTrip()
    {
        const KeyPair pair = newKeyPair();
        QVERIFY(pair.privateKey.startsWith("-----BEGIN PRIVATE KEY-----\n"));
        QVERIFY(isValidPublicKey(pair.publicKey));
        QByteArray derived;
        QString errorText;
        QVERIFY2(publicKeyOf(pair.privateKey, derived, errorText), qPrintable(errorText));
        QCOMPARE(derived, pair.publicKey);

        const QByteArray data = "[Version]\nFolder=v2\nSerial=17\n";
        const QByteArray signature = signedBy(pair, data);
        QCOMPARE(QByteArray::fromBase64(signature).size(), 64);
        QVERIFY(verifySignature(pair.publicKey, data, signature));
        QVERIFY2(verifySignature(pair.publicKey, data, signature + "\r\n"),
                 "a signature file's line break is not part of the signature");
    }

    void twoPairsDiffer() { QVERIFY(newKeyPair().publicKey != newKeyPair().publicKey); }

    void wrongKeyFails()
    {
        const KeyPair signer = newKeyPair();
        const KeyPair other = newKeyPair();
        const QByteArray data = "update.ini bytes";
        QVERIFY(!verifySignature(other.publicKey, data, signedBy(signer, data)));
    }

    void tamperedDataFails_data()
    {
        QTest::addColumn<QByteArray>("tampered");
        const QByteArray data = "[Summary]\nUpdateType=1\n[Version]\nFolder=v2\n";
        QByteArray flipped = data;
        flipped[12] = char(flipped[12] ^ 0x01);
        QTest::newRow("one bit") << flipped;
        QTest::newRow("line break appended") << QByteArray(data + "\n");
        QTest::newRow("CR LF instead of LF") << QByteArray(data).replace("\n", "\r\n");
        QTest::newRow("last byte cut") << data.left(data.size() - 1);
        QTest::newRow("empty") << QByteArray();
    }

    void tamperedDataFails()
    {
        QFETCH(QByteArray, tampered);
        const KeyPair pair = newKeyPair();
        const QByteArray data = "[Summary]\nUpdateType=1\n[Version]\nFolder=v2\n";
        const QByteArray signature = signedBy(pair, data);
        QVERIFY(verifySignature(pair.publicKey, data, signature));
        QVERIFY(!verifySignature(pair.publicKey, tampered, signature));
    }

    void malformedPublicKey_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not base64") << QByteArray("not a key at all!");
        QTest::newRow("31 bytes") << QByteArray(31, 'k').toBase64();
        QTest::newRow("33 bytes") << QByteArray(33, 'k').toBase64();
        QTest::newRow("padding missing") << VectorPublicKey.left(VectorPublicKey.size() - 1);
        QTest::newRow("trailing junk") << VectorPublicKey + "AA";
        QTest::newRow("inner blank") << VectorPublicKey.left(10) + ' ' + VectorPublicKey.mid(10);
        QTest::newRow("URL alphabet") << QByteArray(VectorPublicKey).replace('/', '_');
    }

    void malformedPublicKey()
    {
        QFETCH(QByteArray, key);
        QVERIFY(!isValidPublicKey(key));
        QVERIFY(!verifySignature(key, QByteArray(), VectorSignature));
    }

    void malformedSignature_data()
    {
        QTest::addColumn<QByteArray>("signature");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not base64") << QByteArray("this is no signature");
        QTest::newRow("63 bytes") << QByteArray::fromBase64(VectorSignature).left(63).toBase64();
        QTest::newRow("65 bytes") << (QByteArray::fromBase64(VectorSignature) + 'x').toBase64();
        QTest::newRow("URL alphabet") << QByteArray(VectorSignature).replace('+', '-');
        QTest::newRow("two lines") << VectorSignature.left(40) + '\n' + VectorSignature.mid(40);
        QTest::newRow("raw bytes") << QByteArray::fromBase64(VectorSignature);
        QByteArray flipped = QByteArray::fromBase64(VectorSignature);
        flipped[5] = char(flipped[5] ^ 0x40);
        QTest::newRow("one bit flipped") << flipped.toBase64();
    }

    void malformedSignature()
    {
        QFETCH(QByteArray, signature);
        QVERIFY(!verifySignature(VectorPublicKey, QByteArray(), signature));
    }

    void unusablePrivateKeys_data()
    {
        QTest::addColumn<QByteArray>("pem");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArray() << "PEM private key";
        QTest::newRow("public key text") << VectorPublicKey << "PEM private key";
        QTest::newRow("EC key") << EcPrivateKey << "not an Ed25519 key";
        QTest::newRow("X25519 key") << X25519PrivateKey << "not an Ed25519 key";
        QTest::newRow("encrypted") << EncryptedPrivateKey << "unencrypted PEM private key";
    }

    void unusablePrivateKeys()
    {
        QFETCH(QByteArray, pem);
        QFETCH(QString, reason);
        QByteArray signature = "untouched";
        QByteArray publicKey = "untouched";
        QString errorText;
        QVERIFY(!signData(pem, "data", signature, errorText));
        QVERIFY2(errorText.contains(reason), qPrintable(errorText));
        QCOMPARE(signature, QByteArray("untouched"));
        errorText.clear();
        QVERIFY(!publicKeyOf(pem, publicKey, errorText));
        QVERIFY2(errorText.contains(reason), qPrintable(errorText));
    }
};

QTEST_GUILESS_MAIN(tst_Ed25519)
#include "tst_ed25519.moc"
