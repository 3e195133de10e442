// Computes Cosmos SDK transaction vectors with the cosmjs signer, independently of the client's
// code. Run: npm install && npm run generate  (writes tx_vectors.json, which is committed).
import { DirectSecp256k1HdWallet, Registry, encodePubkey, makeAuthInfoBytes, makeSignDoc, makeSignBytes } from "@cosmjs/proto-signing";
import { SigningStargateClient, defaultRegistryTypes } from "@cosmjs/stargate";
import { encodeSecp256k1Pubkey } from "@cosmjs/amino";
import { sha256 } from "@cosmjs/crypto";
import { toHex, toUtf8, fromBase64 } from "@cosmjs/encoding";
import { MsgExecuteContract } from "cosmjs-types/cosmwasm/wasm/v1/tx";
import { TxRaw } from "cosmjs-types/cosmos/tx/v1beta1/tx";

const registry = new Registry([...defaultRegistryTypes, ["/cosmwasm.wasm.v1.MsgExecuteContract", MsgExecuteContract]]);

const mnemonics = [
  "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
  "legal winner thank year wave sausage worth useful legal winner thank yellow",
];

const contract = "tev14uduh4d7u4t6w0kqhrlmqa8ezpxuqcsx3h2rzatz8zsqvtd9qurser2u4w";
const node = Array.from({ length: 32 }, (_, i) => (i * 37 + 11) % 256);

const cases = [
  {
    name: "set_text_datas, default fee",
    mnemonic: 0,
    msg: JSON.stringify({ set_text_datas: { node, values: [["userkey", "02ab"], ["vrek_config_net", "enc:100.64.0.0/10"]] } }),
    fee: { amount: [{ denom: "umrv", amount: "10000" }], gas: "2000000" },
    memo: "",
    accountNumber: 7,
    sequence: 3,
    chainId: "plovera-local-1",
  },
  {
    name: "delete_text_datas, sequence 0, account 0",
    mnemonic: 1,
    msg: JSON.stringify({ delete_text_datas: { node, keys: ["vrek_config_net", "userkey"] } }),
    fee: { amount: [{ denom: "umrv", amount: "10000" }], gas: "2000000" },
    memo: "",
    accountNumber: 0,
    sequence: 0,
    chainId: "merovan-dev-1",
  },
  {
    name: "two fee coins, large numbers, unicode value, memo",
    mnemonic: 0,
    msg: JSON.stringify({ set_text_datas: { node, values: [["vrek_device_02cd", "{\"pubkey\":\"02cd\",\"passwd\":\"密钥 ✓\"}"]] } }),
    fee: { amount: [{ denom: "umrv", amount: "1" }, { denom: "uatom", amount: "123456789012345678901234567890" }], gas: "4503599627370497" },
    memo: "hello memo",
    accountNumber: 1099511627776,
    sequence: 4294967297,
    chainId: "a-chain-with-a-long-identifier-0123456789",
  },
];

const out = [];
for (const c of cases) {
  const wallet = await DirectSecp256k1HdWallet.fromMnemonic(mnemonics[c.mnemonic], { prefix: "tev" });
  const [account] = await wallet.getAccounts();
  const message = {
    typeUrl: "/cosmwasm.wasm.v1.MsgExecuteContract",
    value: MsgExecuteContract.fromPartial({ sender: account.address, contract, msg: toUtf8(c.msg), funds: [] }),
  };
  const bodyBytes = registry.encode({ typeUrl: "/cosmos.tx.v1beta1.TxBody", value: { messages: [message], memo: c.memo } });
  const pubkey = encodePubkey(encodeSecp256k1Pubkey(account.pubkey));
  const authInfoBytes = makeAuthInfoBytes([{ pubkey, sequence: BigInt(c.sequence) }], c.fee.amount, BigInt(c.fee.gas), undefined, undefined);
  const signDoc = makeSignDoc(bodyBytes, authInfoBytes, c.chainId, BigInt(c.accountNumber));
  const { signature } = await wallet.signDirect(account.address, signDoc);
  const txRaw = TxRaw.encode(TxRaw.fromPartial({ bodyBytes, authInfoBytes, signatures: [fromBase64(signature.signature)] })).finish();

  // The same transaction through the standard offline signing client must give the same bytes.
  const client = await SigningStargateClient.offline(wallet, { registry });
  const signed = await client.sign(account.address, [message], c.fee, c.memo, {
    accountNumber: c.accountNumber, sequence: c.sequence, chainId: c.chainId,
  });
  const clientRaw = TxRaw.encode(signed).finish();
  if (toHex(clientRaw) !== toHex(txRaw)) throw new Error(`client and manual encodings differ for ${c.name}`);

  out.push({
    name: c.name,
    mnemonic: mnemonics[c.mnemonic],
    address: account.address,
    pubkey: toHex(account.pubkey),
    contract,
    msg: c.msg,
    fee: c.fee,
    memo: c.memo,
    accountNumber: String(c.accountNumber),
    sequence: String(c.sequence),
    chainId: c.chainId,
    bodyBytes: toHex(bodyBytes),
    authInfoBytes: toHex(authInfoBytes),
    signDoc: toHex(makeSignBytes(signDoc)),
    signature: toHex(fromBase64(signature.signature)),
    txRaw: toHex(txRaw),
    txHash: toHex(sha256(txRaw)).toUpperCase(),
  });
}
process.stdout.write(JSON.stringify({ generator: "cosmjs 0.39.0 / cosmjs-types 0.11.0", vectors: out }, null, 2) + "\n");
